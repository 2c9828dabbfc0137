/*
 * Checks the directory that answers the console's questions about employees: statistics, filtered
 * and sorted listings, training entries by user, the completion rule and the column count for a
 * width. A directory is given the employee and training lists through reset and then answers with
 * positions in, or pointers to, those same lists. The tests therefore keep the lists alive beside
 * it and use the returned positions to read names or ids from them.
 */
#include "app/console/employee_directory.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

using Json = nlohmann::json;
using Names = std::vector<std::string>;

// The listing yields positions, so the employees passed here must be the list given to reset, in
// the same order.
Names namesOf(const EmployeeDirectory& directory, const std::vector<Json>& employees, const EmployeeQuery& query) {
  Names out;
  for (std::size_t i : directory.listed(query)) out.push_back(EmployeeDirectory::textOf(employees[i], "fullName"));
  return out;
}

// Five people whose roles are "manager", "Manager", "user", "admin" and none,
// with three training entries of three completion kinds.
struct PeopleFixture {
  std::vector<Json> employees = {
      {{"_id", "1"},
       {"fullName", "Ana Souza"},
       {"email", "ana@acme.co"},
       {"role", "manager"},
       {"department", "Vendas"},
       {"region", "Sul"}},
      {{"_id", "2"}, {"fullName", "Bruno"}, {"username", "mariana"}, {"role", "Manager"}, {"department", ""}},
      {{"_id", "3"}, {"fullName", "Carla"}, {"email", "carla@x.co"}, {"role", "user"}, {"department", "Todos"}},
      {{"_id", "4"}, {"fullName", "Davi"}, {"email", "davi@ANAlytics.co"}, {"role", "admin"}, {"department", "vendas"}},
      {{"_id", 42}, {"fullName", "Élio"}},
  };
  // The second entry has a numeric user id, like the employee it belongs to, while the others use
  // text.
  std::vector<Json> training = {
      {{"userId", "1"}, {"completionRate", 0.95}},
      {{"userId", 42}, {"isFullyCompleted", true}, {"completionRate", 0.1}},
      {{"userId", "3"}, {"isFullyCompleted", false}, {"completionRate", 1.0}},
  };
  // Declared after the two lists, so it is destroyed before them. It hands out pointers to the
  // elements of training, so a copy of this struct would still refer to the original's lists.
  EmployeeDirectory directory;
  PeopleFixture() { directory.reset(employees, training); }
};

TEST(EmployeeDirectoryTest, StatisticsCountTheWholeLists) {
  PeopleFixture f;
  const EmployeeStatistics s = f.directory.statistics({"Vendas", "", "RH"}, {""});
  EXPECT_EQ(s.total, 5u);
  EXPECT_EQ(s.managers, 1u) << "only the exact \"manager\" counts";
  EXPECT_EQ(s.activeUsers, 3u);
  EXPECT_EQ(s.completions, 2u) << "no flag at 0.95 and a true flag count; a false flag at 1.0 does not";
  EXPECT_EQ(s.sectors, 2u);
  EXPECT_EQ(s.regions, 0u);

  // Entries without "userId" together count as one active user.
  EmployeeDirectory other;
  std::vector<Json> none;
  // A missing and a null user id fall together into one user; with "9" that makes two.
  std::vector<Json> anonymous = {{{"completionRate", 0}}, {{"userId", nullptr}}, {{"userId", "9"}}};
  other.reset(none, anonymous);
  EXPECT_EQ(other.statistics({}, {}).activeUsers, 2u);
  EXPECT_EQ(other.statistics({}, {}).total, 0u);
}

TEST(EmployeeDirectoryTest, FiltersCombineSearchRoleSectorAndRegion) {
  PeopleFixture f;
  struct Case {
    const char* name;
    EmployeeQuery query;
    Names expected;
  };
  // A default name filter lets everyone through. It differs from missing(), which selects people
  // without a name in that field.
  auto query = [](std::string search, EmployeeRoleFilter role, EmployeeNameFilter department = {},
                  EmployeeNameFilter region = {}) {
    EmployeeQuery q;
    q.search = std::move(search);
    q.role = role;
    q.department = std::move(department);
    q.region = std::move(region);
    return q;
  };
  // The search "  ANA  " becomes "ana" and finds Ana by name, Bruno by the username "mariana" and
  // Davi by the "ANAlytics" in his e-mail. The Managers filter ignores case and so lists Bruno,
  // whose "Manager" the statistics leave out; sector names are compared exactly, so "vendas" finds
  // Davi but not Ana.
  const std::vector<Case> cases = {
      {"search trims, lowers, matches name, username or e-mail",
       query("  ANA  ", EmployeeRoleFilter::All),
       {"Ana Souza", "Bruno", "Davi"}},
      {"accented search is lower-cased by code point", query("ÉLIO", EmployeeRoleFilter::All), {"Élio"}},
      {"Managers compares in lower case, never admin", query("", EmployeeRoleFilter::Managers), {"Ana Souza", "Bruno"}},
      {"Colaboradores drops admin and the role-less", query("", EmployeeRoleFilter::Collaborators), {"Carla"}},
      {"no sector lists missing and empty",
       query("", EmployeeRoleFilter::All, EmployeeNameFilter::missing()),
       {"Bruno", "Élio"}},
      {"a sector matches its exact case",
       query("", EmployeeRoleFilter::All, EmployeeNameFilter::named("vendas")),
       {"Davi"}},
      {"a sector called Todos is a name",
       query("", EmployeeRoleFilter::All, EmployeeNameFilter::named("Todos")),
       {"Carla"}},
      {"region and search together",
       query("souza", EmployeeRoleFilter::All, {}, EmployeeNameFilter::named("Sul")),
       {"Ana Souza"}},
      {"nothing passes", query("zzz", EmployeeRoleFilter::All), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namesOf(f.directory, f.employees, c.query), c.expected);
  }
}

TEST(EmployeeDirectoryTest, OrdersByCodePointAndByActivity) {
  // Covers the name used for sorting: "u" has no full name and sorts by its username, while "x"
  // has an empty one and sorts by that. Case is ignored, or "Bia" would come before "ana".
  std::vector<Json> employees = {
      {{"_id", "z"}, {"fullName", "zeca"}},
      {{"_id", "e"}, {"fullName", "Élio"}},
      {{"_id", "a"}, {"fullName", "ana"}},
      {{"_id", "u"}, {"username", "Bia"}},
      {{"_id", "x"}, {"fullName", ""}, {"username", "aaa"}},
      {{"_id", "b"}, {"fullName", "Bruno"}},
  };
  // Activity is the number of entries: two for "z", one each for "b" and "e". The entry of
  // "nobody" matches no employee and adds no row to the listing.
  std::vector<Json> training = {
      {{"userId", "z"}}, {{"userId", "z"}}, {{"userId", "b"}}, {{"userId", "e"}}, {{"userId", "nobody"}},
  };
  EmployeeDirectory directory;
  directory.reset(employees, training);
  // Only the order is set; the default search, role and name filters keep all six people in the
  // result.
  auto ids = [&](EmployeeOrder order) {
    EmployeeQuery q;
    q.order = order;
    Names out;
    for (std::size_t i : directory.listed(q)) out.push_back(EmployeeDirectory::textOf(employees[i], "_id"));
    return out;
  };
  // An empty full name sorts first without falling back to the username;
  // "Élio" comes after "zeca" (code point order, no collation).
  EXPECT_EQ(ids(EmployeeOrder::NameAscending), (Names{"x", "a", "u", "b", "z", "e"}));
  // Activity first, equal activity by name, people without entries last.
  EXPECT_EQ(ids(EmployeeOrder::MostActive), (Names{"z", "b", "e", "x", "a", "u"}));
  // The console's own list keeps its order.
  EXPECT_EQ(EmployeeDirectory::textOf(employees[0], "_id"), "z");
}

TEST(EmployeeDirectoryTest, EntriesAreIndexedByTheTextOfTheUserId) {
  PeopleFixture f;
  ASSERT_EQ(f.directory.entriesOf("42").size(), 1u) << "the number 42 belongs to the id text 42";
  // Comparing addresses shows that the directory points into the caller's list instead of holding
  // copies of the entries.
  EXPECT_EQ(f.directory.entriesOf("42").front(), &f.training[1]);
  // Bruno has no training entries; an id without entries gives an empty result, not a failure.
  EXPECT_TRUE(f.directory.entriesOf("2").empty());
  EXPECT_TRUE(f.directory.entriesOf("").empty());
}

TEST(EmployeeDirectoryTest, CompletionAndColumnRules) {
  struct Complete {
    Json entry;
    bool complete;
  };
  // A completion flag that is present decides alone, even when it is not a boolean: "yes" at rate
  // 1.0 is not complete. Without a flag the rate must be a number of at least 0.95, so 0.949 and
  // the text "0.99" both fail.
  const std::vector<Complete> entries = {
      {{{"completionRate", 0.95}}, true},
      {{{"completionRate", 0.949}}, false},
      {{{"isFullyCompleted", true}, {"completionRate", 0.1}}, true},
      {{{"isFullyCompleted", false}, {"completionRate", 1.0}}, false},
      {{{"isFullyCompleted", "yes"}, {"completionRate", 1.0}}, false},
      {Json::object(), false},
      {{{"completionRate", "0.99"}}, false},
  };
  for (const Complete& c : entries) {
    SCOPED_TRACE(c.entry.dump());
    EXPECT_EQ(EmployeeDirectory::isComplete(c.entry), c.complete);
  }
  struct Columns {
    double width;
    bool training;
    int columns;
  };
  // The limits belong to the narrower layout: 800 still gives 2 columns and 801 gives 4. With
  // training, 700 gives 2, 701 to 1000 gives 3 and 1001 gives 6.
  const std::vector<Columns> widths = {{800, false, 2}, {801, false, 4}, {700, true, 2},
                                       {701, true, 3},  {1000, true, 3}, {1001, true, 6}};
  for (const Columns& c : widths) {
    SCOPED_TRACE(std::to_string(c.width) + (c.training ? " with training" : " without training"));
    EXPECT_EQ(EmployeeDirectory::columnsFor(c.width, c.training), c.columns);
  }
}

}  // namespace
}  // namespace quorlen::app
