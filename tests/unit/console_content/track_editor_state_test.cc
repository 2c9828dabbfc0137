/*
 * Builds TrackEditorState from a stored track, the company's employees and the console's videos,
 * changes it as a form would, and checks what comes out. Typed text goes into public fields and is
 * interpreted when body() is read, while ticks and rows go through setTargeted, setPicked,
 * moveEntry and removeEntry. Rows are identified by public id inside the state, and body() swaps
 * in the internal id where the console's list supplies one. The small builders keep each case down
 * to the ids, titles and orders it is about.
 */
#include "app/console_content/track_editor_state.h"

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

using Json = nlohmann::json;

// An initializer list gives only const elements, so each record is copied into a shared object of
// its own.
std::vector<std::shared_ptr<Json>> consoleVideos(std::initializer_list<Json> records) {
  std::vector<std::shared_ptr<Json>> videos;
  for (const Json& record : records) videos.push_back(std::make_shared<Json>(record));
  return videos;
}

// Goes through fromJson with the nested "videoId" object. It carries no "_id", so an internal id
// in the body can only have come from the console's list.
TrackVideoModel storedVideo(const std::string& publicId, const std::string& title, std::int64_t order) {
  return TrackVideoModel::fromJson(Json{{"videoId", {{"public_id", publicId}, {"titulo", title}}}, {"order", order}});
}

// The bonus is a stored zero on purpose: it must show as "0", because an empty field would be sent
// as 100.
TrackModel storedTrack(std::vector<TrackVideoModel> videos, std::optional<std::int64_t> deadline = 10) {
  TrackModel::Fields fields;
  fields.id = "t1";
  fields.title = "Integração";
  fields.videos = std::move(videos);
  fields.targetedUsers = {"u1"};
  fields.targetedDepartments = {"Vendas", "RH"};
  fields.deadlineDays = deadline;
  fields.rewardCoinsBonus = 0;
  return TrackModel(std::move(fields));
}

// Joins id and order, as in "pa:3", so one comparison checks both the sequence of rows and the
// number each row carries.
std::vector<std::string> orderOf(const TrackEditorState& state) {
  std::vector<std::string> seen;
  for (const auto& entry : state.entries()) seen.push_back(entry.videoId + ":" + std::to_string(entry.order));
  return seen;
}

// The body's numbers and lists, field text by field text.
TEST(TrackEditorStateTest, BodyReadsTheFieldsAsTheBackendExpects) {
  struct Case {
    const char* name;
    std::string bonus;
    std::string deadline;
    std::string departments;
    Json rewardCoinsBonus;
    Json deadlineDays;
    Json targetedDepartments;
  };
  // Text that is not a whole number falls back to 100 for the bonus and to null for the deadline;
  // "0" and "-5" are numbers and stay. Trimming covers the no-break space and the ideographic
  // space too. The twenty nines exceed the 64-bit maximum of about 9.2e18, so they count as no
  // number instead of being cut down to one. Departments split at commas, are trimmed, and lose
  // their empty parts: "A, ,B,," gives A and B.
  const Case cases[] = {
      {"empty bonus and deadline", "", "", "", 100, nullptr, Json::array()},
      {"letters", "abc", "x1", "A, ,B,,", 100, nullptr, Json{"A", "B"}},
      {"blanks around digits", " 7 ", "\u00a030\u3000", " , ,", 7, 30, Json::array()},
      {"negative and plus", "-5", "+14", "Vendas", -5, 14, Json{"Vendas"}},
      {"untouched stored zero", "0", "", " RH ,Vendas ", 0, nullptr, Json{"RH", "Vendas"}},
      {"too large for a whole number", "99999999999999999999", "1.5", "", 100, nullptr, Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackEditorState state = TrackEditorState::open(std::nullopt, {}, {});
    state.title = "  Trilha  ";
    state.bonus = c.bonus;
    state.deadline = c.deadline;
    state.departments = c.departments;
    const nlohmann::ordered_json body = state.body();
    // The body is an ordered_json, a different type from the plain json of the table, so each
    // field is converted before the comparison.
    EXPECT_EQ(Json(body["rewardCoinsBonus"]), c.rewardCoinsBonus);
    EXPECT_EQ(Json(body["deadlineDays"]), c.deadlineDays);
    EXPECT_EQ(Json(body["targetedDepartments"]), c.targetedDepartments);
    EXPECT_EQ(body["title"], "Trilha");
  }
}

// Keys in the form's order and nothing else; an edited track keeps its own
// targeted users first; "mongoId" once resolved, else the public id.
TEST(TrackEditorStateTest, EditedTrackBodyHasTheFormsKeysInOrder) {
  // One video has both ids and is already in the track, one has no "_id", and one has no title and
  // must show the placeholder title.
  const auto videos = consoleVideos({{{"_id", "m-a"}, {"public_id", "pa"}, {"titulo", "A"}},
                                     {{"public_id", "pc"}, {"titulo", "C"}},
                                     {{"_id", "m-d"}, {"public_id", "pd"}}});
  const std::vector<Json> employees = {{{"_id", "u1"}, {"fullName", "Ana"}}, {{"_id", "u2"}, {"username", "bia"}}};
  TrackEditorState state =
      TrackEditorState::open(storedTrack({storedVideo("pa", "A", 1), storedVideo("pb", "B", 2)}), employees, videos);
  EXPECT_EQ(state.bonus, "0");
  EXPECT_EQ(state.deadline, "10");
  EXPECT_EQ(state.departments, "Vendas, RH");
  // Stops the test here if the list is short, since the next lines index into it.
  ASSERT_EQ(state.available().size(), 3u);
  EXPECT_EQ(state.available()[2].title, "Sem título");
  EXPECT_EQ(state.employees()[1].name, "bia");
  state.setTargeted("u2", true);
  // Clearing the field must send null and not fall back to the stored 10.
  state.deadline = "";
  state.setPicked(state.available()[1], true);

  const nlohmann::ordered_json body = state.body();
  std::vector<std::string> keys;
  // Iterating an ordered_json follows insertion order, so this list shows the order the body was
  // built in; a plain json would sort the keys.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "description", "thumbnail", "rewardCoinsBonus", "deadlineDays",
                                            "targetedDepartments", "targetedUsers", "videos", "isActive"}));
  // "pa" is found in the console's list and becomes "m-a". "pb" is not in that list and "pc" has
  // no "_id" there, so both go out under their public ids.
  EXPECT_EQ(body.dump(),
            R"({"title":"Integração","description":"","thumbnail":"","rewardCoinsBonus":0,"deadlineDays":null,)"
            R"("targetedDepartments":["Vendas","RH"],"targetedUsers":["u1","u2"],)"
            R"("videos":[{"videoId":"m-a","order":1},{"videoId":"pb","order":2},{"videoId":"pc","order":3}],)"
            R"("isActive":true})");
}

// Title first, then videos.
TEST(TrackEditorStateTest, ABlankTitleIsRefusedBeforeTheVideoCheck) {
  // The new track has neither title nor video, so both problems apply and the result shows which
  // one is reported.
  TrackEditorState state = TrackEditorState::open(std::nullopt, {}, consoleVideos({{{"public_id", "pa"}}}));
  state.title = " \u00a0\t";
  EXPECT_EQ(state.problem(), TrackEditorState::Problem::NoTitle);
  state.setPicked(state.available()[0], true);
  EXPECT_EQ(state.problem(), TrackEditorState::Problem::NoTitle);
  state.title = "T";
  EXPECT_EQ(state.problem(), TrackEditorState::Problem::None);
  state.removeEntry(0);
  EXPECT_EQ(state.problem(), TrackEditorState::Problem::NoVideo);
}

// Appending numbers after the stored entries and leaves their orders; any
// removal, untick or move renumbers 1..n; a video stored twice is two rows.
TEST(TrackEditorStateTest, OrdersFollowAppendsMovesAndRemovals) {
  const auto videos = consoleVideos({{{"_id", "m-x"}, {"public_id", "px"}, {"titulo", "X"}}});
  struct Case {
    const char* name;
    std::function<void(TrackEditorState&)> change;
    std::vector<std::string> expected;
  };
  // The target of moveEntry is a gap counted before the row is taken out: with two rows, (0, 2)
  // means after the last one and (0, 1) is the gap right behind row 0, so nothing moves. An
  // appended row gets the row count plus one, here 3, even though "pa" already stores 3.
  const Case cases[] = {
      {"append keeps stored orders",
       [](TrackEditorState& s) { s.setPicked(s.available()[0], true); },
       {"pa:3", "pb:7", "px:3"}},
      {"untick renumbers",
       [](TrackEditorState& s) {
         s.setPicked(s.available()[0], true);
         s.setPicked(s.available()[0], false);
       },
       {"pa:1", "pb:2"}},
      {"remove renumbers", [](TrackEditorState& s) { s.removeEntry(0); }, {"pb:1"}},
      {"move first to end", [](TrackEditorState& s) { s.moveEntry(0, 2); }, {"pb:1", "pa:2"}},
      {"move last to front", [](TrackEditorState& s) { s.moveEntry(1, 0); }, {"pb:1", "pa:2"}},
      {"move onto itself renumbers only", [](TrackEditorState& s) { s.moveEntry(0, 1); }, {"pa:1", "pb:2"}},
      {"out of range changes nothing", [](TrackEditorState& s) { s.moveEntry(5, 0); }, {"pa:3", "pb:7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackEditorState state =
        TrackEditorState::open(storedTrack({storedVideo("pa", "A", 3), storedVideo("pb", "B", 7)}), {}, videos);
    c.change(state);
    EXPECT_EQ(orderOf(state), c.expected);
  }

  TrackEditorState twice =
      TrackEditorState::open(storedTrack({storedVideo("pa", "A", 1), storedVideo("pa", "A", 2)}), {}, videos);
  // Removal goes by row index. By video id it would take both rows, and the list would end up
  // empty.
  twice.removeEntry(1);
  EXPECT_EQ(orderOf(twice), (std::vector<std::string>{"pa:1"}));
}

// Dragging the first of three to the end is the same as moving it down twice.
TEST(TrackEditorStateTest, DragToEndEqualsTwoSingleStepsDown) {
  auto three = [] {
    return TrackEditorState::open(
        storedTrack({storedVideo("pa", "A", 1), storedVideo("pb", "B", 2), storedVideo("pc", "C", 3)}), {}, {});
  };
  TrackEditorState dragged = three();
  dragged.moveEntry(0, 3);
  TrackEditorState stepped = three();
  // The first step gives pb, pa, pc; the second takes pa from index 1 to the gap behind pc, giving
  // pb, pc, pa like the single drag.
  stepped.moveEntry(0, 2);
  stepped.moveEntry(1, 3);
  EXPECT_EQ(orderOf(dragged), (std::vector<std::string>{"pb:1", "pc:2", "pa:3"}));
  EXPECT_EQ(dragged.body().dump(), stepped.body().dump());
}

}  // namespace
}  // namespace quorlen::app
