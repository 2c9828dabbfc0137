/*
 * Checks how three chosen lists (picked employees, sectors, regions) decide who may see a video,
 * how taps rewrite those lists, and what is sent on saving. Coverage is computed from the lists
 * and the employees, so the tests set up lists, tap, and compare the lists that result. Ticking a
 * group stores the group itself, while unticking one person breaks the group up into picks of the
 * others. The last test covers the dialog's reader, which turns a video record into the starting
 * lists, due date and prerequisite, or refuses it.
 */
#include "app/console_content/video_audience.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console_content/video_audience_dialog.h"

namespace quorlen::app {
namespace {

using Tab = VideoAudience::Tab;
using Tick = VideoAudience::Tick;
using Lists = VideoAudience::Lists;
using Texts = std::vector<std::string>;

// Vendas: ana (Sul), bruno (Norte). TI: carla (Sul), and one without an id.
// davi has neither sector nor region.
std::vector<VideoAudience::Member> audienceCompany() {
  std::vector<VideoAudience::Member> members;
  for (const nlohmann::json& employee : nlohmann::json::array({
           {{"_id", "ana"}, {"fullName", "Ana Lima"}, {"department", "Vendas"}, {"region", "Sul"}},
           {{"_id", "bruno"}, {"username", "bruno.s"}, {"department", "Vendas"}, {"region", "Norte"}},
           {{"_id", "carla"}, {"fullName", "Carla"}, {"department", "TI"}, {"region", "Sul"}},
           {{"_id", "davi"}, {"fullName", "Davi"}, {"email", "davi@acme.demo"}},
           {{"fullName", "Sem Id"}, {"department", "TI"}},
       })) {
    // The title comes from "fullName", or from "username" where that is absent, which is why one
    // employee is looked up as "bruno.s".
    members.push_back(VideoAudience::Member::of(employee));
  }
  return members;
}

// Returns a reference, so there is nothing to hand back for an unknown name; throwing ends the
// test at the wrong name.
const VideoAudience::Member& audienceMember(const VideoAudience& audience, const std::string& name) {
  for (const auto& member : audience.employees()) {
    if (member.title() == name) return member;
  }
  throw std::runtime_error("no member " + name);
}

TEST(VideoAudienceTest, EachTabCoversThroughItsOwnListsAndTheSaveThroughAll) {
  // carla picked, Vendas and Sul chosen; an empty pick covers nobody.
  const VideoAudience audience(audienceCompany(), Lists{{"carla", ""}, {"Vendas"}, {"Sul"}});
  struct Case {
    const char* member;
    bool sectors;
    bool regions;
    bool collaborators;
  } cases[] = {
      {"Ana Lima", true, true, true},  // sector and region
      {"bruno.s", true, false, true},  // only through the sector
      {"Carla", true, true, true},     // picked
      {"Davi", false, false, false},  {"Sem Id", false, false, false},
  };
  // Picks count in every tab, sectors only in the sectors tab and regions only in the regions tab;
  // the collaborators tab and isCovered() count all three. "Sem Id" also shows that the empty
  // string among the picks does not match an employee who has no id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const auto& member = audienceMember(audience, c.member);
    EXPECT_EQ(audience.isUserCovered(Tab::Sectors, member), c.sectors);
    EXPECT_EQ(audience.isUserCovered(Tab::Regions, member), c.regions);
    EXPECT_EQ(audience.isUserCovered(Tab::Collaborators, member), c.collaborators);
    EXPECT_EQ(audience.isCovered(member), c.collaborators);
  }
  // Three of the five are covered: two through Vendas, one of them through Sul as well, and the
  // picked one.
  EXPECT_EQ(audience.coveredCount(), 3u);
  EXPECT_FALSE(audience.allCovered());

  // Ids are compared as text, whatever their JSON type.
  const auto numeric = VideoAudience::Member::of({{"_id", 42}, {"department", nullptr}});
  EXPECT_EQ(numeric.id, "42");
  // A null department reads as empty text, the same as no sector, instead of failing the whole
  // record.
  EXPECT_EQ(numeric.department, "");
}

TEST(VideoAudienceTest, GroupTilesTickFromTheGroupOrFromEveryMember) {
  struct Case {
    const char* what;
    Lists chosen;
    Tab tab;
    const char* group;
    Tick tick;
    // The count takes in employees without an id, so TI has two members although only one of them
    // can be picked.
    std::size_t members;
    std::size_t covered;
  } cases[] = {
      {"nothing chosen", {}, Tab::Sectors, "Vendas", Tick::Unticked, 2, 0},
      {"the sector chosen", {{}, {"Vendas"}, {}}, Tab::Sectors, "Vendas", Tick::Ticked, 2, 2},
      {"one of two picked", {{"ana"}, {}, {}}, Tab::Sectors, "Vendas", Tick::Partial, 2, 1},
      {"every member picked", {{"ana", "bruno"}, {}, {}}, Tab::Sectors, "Vendas", Tick::Ticked, 2, 2},
      // A chosen region does not count inside the sectors tab.
      {"covered by region only", {{}, {}, {"Sul"}}, Tab::Sectors, "TI", Tick::Unticked, 2, 0},
      {"a region partly picked", {{"carla"}, {}, {}}, Tab::Regions, "Sul", Tick::Partial, 2, 1},
      {"a region without members", {}, Tab::Regions, "Leste", Tick::Unticked, 0, 0},
      {"a chosen region without members", {{}, {}, {"Leste"}}, Tab::Regions, "Leste", Tick::Ticked, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VideoAudience audience(audienceCompany(), c.chosen);
    // A group ticks when it is chosen itself or when all its members are covered. The second rule
    // needs at least one member: "Leste" has 0 of 0 covered and stays unticked until it is chosen.
    const auto tile = audience.groupTile(c.tab, c.group);
    EXPECT_EQ(tile.tick, c.tick);
    EXPECT_EQ(tile.members, c.members);
    EXPECT_EQ(tile.covered, c.covered);
  }
}

TEST(VideoAudienceTest, TapsOnGroupsAddTheGroupOrDropItWithItsPicks) {
  // A sector ticked only by picks: one tap unpicks all of them.
  VideoAudience bySector(audienceCompany(), Lists{{"ana", "davi", "bruno", "ana"}, {}, {}});
  // Both members of Vendas are picked, so the tile counts as ticked and the tap removes. The
  // repeated pick has to go in both places, or the tile would come back as partial; "davi" is
  // outside the sector and stays.
  bySector.tapGroup(Tab::Sectors, "Vendas");
  EXPECT_EQ(bySector.chosen(), (Lists{{"davi"}, {}, {}}));
  EXPECT_EQ(bySector.groupTile(Tab::Sectors, "Vendas").tick, Tick::Unticked);

  // A partial region becomes chosen and its picks stay.
  VideoAudience byRegion(audienceCompany(), Lists{{"carla"}, {}, {}});
  byRegion.tapGroup(Tab::Regions, "Sul");
  EXPECT_EQ(byRegion.chosen(), (Lists{{"carla"}, {}, {"Sul"}}));
  EXPECT_EQ(byRegion.groupTile(Tab::Regions, "Sul").tick, Tick::Ticked);
  // The region is ticked now, so this tap drops it together with the picks of its members. The
  // pick of carla that the first tap kept goes too.
  byRegion.tapGroup(Tab::Regions, "Sul");
  EXPECT_EQ(byRegion.chosen(), (Lists{}));

  // Select all compares names: a stale sector does not stand in for a listed one.
  const Texts listed{"Vendas", "TI"};
  // Two sectors are chosen and two are listed, so comparing counts would wrongly report that all
  // are chosen.
  VideoAudience all(audienceCompany(), Lists{{"ana"}, {"Vendas", "Antigo"}, {}});
  EXPECT_FALSE(all.allGroupsChosen(Tab::Sectors, listed));
  // The sector list is replaced by the listed names, which also drops the stale one.
  all.tapSelectAllGroups(Tab::Sectors, listed);
  EXPECT_EQ(all.chosen(), (Lists{{"ana"}, listed, {}}));
  EXPECT_TRUE(all.allGroupsChosen(Tab::Sectors, listed));
  all.tapSelectAllGroups(Tab::Sectors, listed);
  EXPECT_EQ(all.chosen(), (Lists{{"ana"}, {}, {}})) << "picks are never touched";
}

TEST(VideoAudienceTest, UntickingAMemberOfAChosenGroupPicksEveryoneElseInIt) {
  // bruno is covered only by Vendas.
  VideoAudience audience(audienceCompany(), Lists{{}, {"Vendas"}, {}});
  const std::size_t before = audience.coveredCount();
  // Vendas cannot stay chosen without covering bruno, so it is removed and its other member is
  // picked in its place. Coverage goes from 2 to 1, and nobody else loses access.
  audience.tapMember(audienceMember(audience, "bruno.s"));
  EXPECT_EQ(audience.chosen(), (Lists{{"ana"}, {}, {}}));
  EXPECT_EQ(audience.coveredCount(), before - 1);

  // Through sector and region alike: both break up, the id-less one is skipped.
  VideoAudience both(audienceCompany(), Lists{{"carla"}, {"TI"}, {"Sul"}});
  // Carla is covered three times over: by her pick, TI and Sul. All three have to go, or she would
  // stay covered. Sul leaves ana behind as a pick; TI leaves nobody, because its other member has
  // no id to pick.
  both.tapMember(audienceMember(both, "Carla"));
  EXPECT_EQ(both.chosen(), (Lists{{"ana"}, {}, {}}));
  EXPECT_FALSE(both.isCovered(audienceMember(both, "Carla")));

  // Ticking appends the id; an employee without one cannot be picked.
  both.tapMember(audienceMember(both, "Davi"));
  both.tapMember(audienceMember(both, "Sem Id"));
  EXPECT_EQ(both.chosen(), (Lists{{"ana", "davi"}, {}, {}}));
}

TEST(VideoAudienceTest, SelectAllPicksEveryoneOrEmptiesEveryList) {
  VideoAudience audience(audienceCompany(), Lists{{}, {}, {"Norte"}});
  EXPECT_FALSE(audience.everyMemberCovered());
  audience.tapSelectAllMembers();
  // Picks are written in employee order, and the chosen region is kept although its member is now
  // picked as well.
  EXPECT_EQ(audience.chosen(), (Lists{{"ana", "bruno", "carla", "davi"}, {}, {"Norte"}}));
  EXPECT_FALSE(audience.everyMemberCovered()) << "the employee without an id stays out";

  // The employee without an id is covered here only through TI. A chosen group is the one way to
  // reach such an employee, so this set of lists counts as everyone while picking all ids does
  // not.
  VideoAudience covered(audienceCompany(), Lists{{"davi"}, {"Vendas", "TI"}, {"Sul"}});
  EXPECT_TRUE(covered.everyMemberCovered());
  covered.tapSelectAllMembers();
  EXPECT_EQ(covered.chosen(), (Lists{}));

  // A company without employees reads as all covered, and the tap empties the lists.
  VideoAudience empty({}, Lists{{"x"}, {"Vendas"}, {}});
  EXPECT_TRUE(empty.everyMemberCovered());
  // The two questions part ways for an empty company: everyMemberCovered() is true because no
  // member is left out, while allCovered() is false. The save test below relies on the latter, so
  // lists chosen before any employees are known still go out.
  EXPECT_FALSE(empty.allCovered());
  empty.tapSelectAllMembers();
  EXPECT_EQ(empty.chosen(), (Lists{}));
}

TEST(VideoAudienceTest, TheSaveSendsEachEntryOnceOrNothingWhenEveryoneIsCovered) {
  struct Case {
    const char* what;
    Lists chosen;
    Lists sent;
  } cases[] = {
      {"nothing chosen", {}, {}},
      {"everyone covered", {{"davi"}, {"Vendas", "TI"}, {}}, {}},
      {"a sector and a repeated pick",
       {{"carla", "davi", "carla"}, {"Vendas"}, {}},
       {{"carla", "davi"}, {"Vendas"}, {}}},
      {"repeated groups", {{}, {"TI", "TI"}, {"Norte", "Sul", "Norte"}}, {{}, {"TI"}, {"Norte", "Sul"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Full coverage is sent as three empty lists. In the repeated-pick case four of five are
    // covered, so the lists do go out. The first occurrence keeps its place: carla, davi, carla
    // becomes carla, davi.
    EXPECT_EQ(VideoAudience(audienceCompany(), c.chosen).toSend(), c.sent);
  }
  // Without employees nobody is covered: what was chosen goes out.
  EXPECT_EQ(VideoAudience({}, Lists{{"x"}, {}, {}}).toSend(), (Lists{{"x"}, {}, {}}));
}

TEST(VideoAudienceTest, SearchLooksInNamesMailSectorAndRegionAsTyped) {
  const auto member = VideoAudience::Member::of(
      {{"fullName", "Éric Souza"}, {"username", "eric"}, {"email", "e@acme.demo"}, {"department", "Logística"}});
  struct Case {
    const char* search;
    bool found;
  } cases[] = {{"", true},       {"ÉRIC", true}, {"logíst", true}, {"acme.demo", true},
               {" eric", false}, {"Sul", false}, {"souza ", false}};
  // Case is ignored for accented letters too, so "ÉRIC" finds "Éric". The search text is not
  // trimmed: " eric" fails because no field has a space before that name.
  for (const Case& c : cases) EXPECT_EQ(VideoAudience::matches(member, c.search), c.found) << '"' << c.search << '"';
}

TEST(VideoAudienceTest, ARecordIsReadOnlyWhenNothingInItWouldBeLost) {
  using Json = nlohmann::json;
  struct Case {
    const char* what;
    Json record;
    bool readable;
  } cases[] = {
      {"lists absent or null", {{"public_id", "v"}, {"targetedRegions", nullptr}, {"dueDate", nullptr}}, true},
      {"every part set",
       {{"public_id", "v"},
        {"restrictedToUsers", {"a"}},
        {"targetedDepartments", {"TI"}},
        {"dueDate", "2026-03-05T10:00:00Z"},
        {"prerequisiteVideoId", "p"}},
       true},
      {"no id", {{"titulo", "x"}}, false},
      {"a date that does not parse", {{"public_id", "v"}, {"dueDate", "amanhã"}}, false},
      {"a date that is not a text", {{"public_id", "v"}, {"dueDate", 1767225600}}, false},
      {"a user that is not a text", {{"public_id", "v"}, {"restrictedToUsers", {"a", 7}}}, false},
      {"regions that are not a list", {{"public_id", "v"}, {"targetedRegions", "Sul"}}, false},
      {"a prerequisite that is a fraction", {{"public_id", "v"}, {"prerequisiteVideoId", 1.5}}, false},
      {"a prerequisite that is an object", {{"public_id", "v"}, {"prerequisiteVideoId", Json::object()}}, false},
  };
  // Absent and null parts are fine because there is nothing to lose. A part that is present but
  // cannot be represented refuses the whole record, since saving after a partial read would
  // overwrite the stored value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VideoAudienceDialog::readRecord(c.record).has_value(), c.readable);
  }
  // Refers to the row with every part set by its position, so a row added before it changes what
  // is checked here.
  const auto start = VideoAudienceDialog::readRecord(cases[1].record);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->lists, (Lists{{"a"}, {"TI"}, {}}));
  EXPECT_EQ(start->dueDate, IsoDateTime::parse("2026-03-05T10:00:00Z"));
  EXPECT_EQ(start->prerequisite, std::optional<std::string>("p"));
  // A numeric id is read as its digits, the form the toggles send back.
  const auto numbered = VideoAudienceDialog::readRecord({{"public_id", "v"}, {"prerequisiteVideoId", 12}});
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->prerequisite, std::optional<std::string>("12"));
}

}  // namespace
}  // namespace quorlen::app
