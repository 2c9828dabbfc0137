/*
 * Checks how the company video library is ordered, searched and read. Natural comparison is tested
 * first on chosen pairs and then on random titles, both directly and through prebuilt sort keys.
 * The library tests then apply that order together with the search to small JSON records, and the
 * last test covers the defaults a record falls back on when keys are missing or null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console_content/company_video_record.h"
#include "app/console_content/natural_compare.h"
#include "app/console_content/natural_sort_key.h"
#include "app/console_content/process_library_videos.h"

namespace quorlen::app {
namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not its size: 7
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

using Records = std::vector<std::shared_ptr<nlohmann::json>>;

Records recordsOf(std::vector<nlohmann::json> values) {
  Records records;
  for (auto& value : values) records.push_back(std::make_shared<nlohmann::json>(std::move(value)));
  return records;
}

std::vector<std::string> idsOf(const Records& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(CompanyVideoRecord::publicId(*record));
  return ids;
}

TEST(NaturalCompareTest, OrdersNumberedTitlesByValueAndIgnoresCase) {
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  // Neighbouring values, 10^20 - 1 and 10^20, both too large for 64 bits. As doubles they would
  // round to the same number, so only a comparison of the digits themselves tells them apart.
  const std::string twenty(20, '9');
  const std::string twentyOne = "1" + std::string(20, '0');
  // Digit runs count as numbers: "9a" comes before "10" because 9 < 10 settles it before the
  // letter is reached, and "Part 7" equals "Part 07" because leading zeros add nothing.
  const std::vector<Case> cases = {
      {"Lesson 2", "Lesson 10", -1},
      {"lesson 2", "LESSON 2", 0},
      {"Part 7", "Part 07", 0},
      {"Module", "Module1", -1},
      {"Module", "Module 1", -1},
      {"9a", "10", -1},
      {" x", "1", -1},
      {"1", "a", -1},
      {"é", "z", 1},
      {"ÉCOLE 3", "école 3", 0},
      // Runs past 64 bits still compare by value.
      {twenty, twentyOne, -1},
      {"x" + twentyOne, "x" + std::string(5, '0') + twentyOne, 0},
      {"", "a", -1},
      {"", "", 0},
      {"NR-10 Parte 3", "nr-10 parte 12", -1},
      // Outside the BMP: code point order puts U+1F600 after U+FFFD.
      {"\xEF\xBF\xBD", "\xF0\x9F\x98\x80", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(sign(naturalCompare(c.a, c.b)), c.expected);
    // Swapping the arguments must flip the sign, and equal titles must stay equal both ways.
    EXPECT_EQ(sign(naturalCompare(c.b, c.a)), -c.expected);
  }
}

// Random titles with long digit runs, leading zeros and case: the order must
// be a strict weak order, so sorting stays within bounds under the sanitizer
// and every adjacent pair is in order.
TEST(NaturalCompareTest, RandomTitlesWithLongRunsSortConsistently) {
  // The fixed seed gives the same titles and triples on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  const std::vector<std::string> words = {"Aula ", "aula ", "NR-", "Parte ", "módulo ", "Módulo ", " ", "x"};
  std::vector<std::string> titles;
  for (int i = 0; i < 1000; ++i) {
    std::string title;
    const int pieces = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < pieces; ++p) {
      title += words[random() % words.size()];
      const int digits = static_cast<int>(random() % 30);
      // The first digit is drawn from 0 to 2 to make leading zeros frequent. Runs have 0 to 29
      // digits, so many go beyond what 64 bits can hold.
      for (int d = 0; d < digits; ++d) title += static_cast<char>('0' + (d == 0 ? random() % 3 : random() % 10));
    }
    titles.push_back(title);
  }
  // The sort works on keys built once per title, while the triples below call naturalCompare on
  // the plain strings, so both ways of comparing are exercised.
  std::vector<NaturalSortKey> keys(titles.begin(), titles.end());
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return NaturalSortKey::compare(a, b) < 0; });
  for (std::size_t i = 1; i < keys.size(); ++i) ASSERT_LE(NaturalSortKey::compare(keys[i - 1], keys[i]), 0) << i;
  // Transitivity over a sample of triples.
  for (int i = 0; i < 3000; ++i) {
    const auto& a = titles[random() % titles.size()];
    const auto& b = titles[random() % titles.size()];
    const auto& c = titles[random() % titles.size()];
    // Only triples already in order say anything about transitivity; the others are skipped.
    if (naturalCompare(a, b) <= 0 && naturalCompare(b, c) <= 0) {
      ASSERT_LE(naturalCompare(a, c), 0) << a << " | " << b << " | " << c;
    }
  }
}

TEST(ProcessLibraryVideosTest, SearchesTitlesAndTagsAndOrdersAsChosen) {
  // The records are uneven on purpose: "c" has its title under the other key and a number among
  // its tags, and "d" has no title at all.
  const Records videos = recordsOf({
      {{"public_id", "a"}, {"titulo", "Módulo 10"}, {"tags", {"Segurança"}}},
      {{"public_id", "b"}, {"titulo", "Diagramas uml"}},
      {{"public_id", "c"}, {"title", "Módulo 2"}, {"tags", {"UML-avançado", 7}}},
      {{"public_id", "d"}},
      {{"public_id", "e"}, {"titulo", "módulo 02"}},
  });
  struct Case {
    std::string query;
    std::string sortBy;
    std::vector<std::string> ids;
  };
  // " UML " is trimmed and matched without case, finding "b" by title and "c" by tag; "7" finds
  // "c" through its numeric tag. "newest" keeps the given order and "oldest" reverses it.
  // "title_desc" is not "title_asc" reversed, because the tied "c" and "e" keep their order in
  // both.
  const std::vector<Case> cases = {
      {" UML ", "newest", {"b", "c"}},
      {"   ", "newest", {"a", "b", "c", "d", "e"}},
      {"", "oldest", {"e", "d", "c", "b", "a"}},
      // Stable: "Módulo 2" and "módulo 02" keep the server's order.
      {"", "title_asc", {"d", "b", "c", "e", "a"}},
      {"", "title_desc", {"a", "c", "e", "b", "d"}},
      {"seg", "title_asc", {"a"}},
      {"7", "newest", {"c"}},
      {"nada", "title_asc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.query + "\" " + c.sortBy);
    EXPECT_EQ(idsOf(processLibraryVideos(videos, c.query, c.sortBy)), c.ids);
  }
  EXPECT_EQ(idsOf(videos), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "the held list is never reordered";
}

TEST(CompanyVideoRecordTest, ReadsDefaultsAndAudience) {
  struct Case {
    nlohmann::json record;
    CompanyVideoRecord::Audience audience;
    bool visible;
    bool comments;
    bool quiz;
  };
  using A = CompanyVideoRecord::Audience;
  // An empty record is public, visible and open to comments, without a quiz. Being hidden outranks
  // a user restriction, and an empty department list restricts nobody.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), A::Public, true, true, false},
      {{{"targetedRegions", {"Sul"}}}, A::Restricted, true, true, false},
      {{{"isVisible", false}, {"restrictedToUsers", {"u1"}}}, A::Hidden, false, true, false},
      {{{"allowComments", false}, {"hasQuiz", true}, {"targetedDepartments", nlohmann::json::array()}},
       A::Public,
       true,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    EXPECT_EQ(CompanyVideoRecord::audience(c.record), c.audience);
    EXPECT_EQ(CompanyVideoRecord::isVisible(c.record), c.visible);
    EXPECT_EQ(CompanyVideoRecord::allowComments(c.record), c.comments);
    EXPECT_EQ(CompanyVideoRecord::hasQuiz(c.record), c.quiz);
  }
  const nlohmann::json onlyTitle = {{"title", "Só title"}};
  // Sorting falls back on "title", but the shown title does not, so a record can have a place in
  // the order and still no title to display.
  EXPECT_EQ(CompanyVideoRecord::sortTitle(onlyTitle), "Só title");
  EXPECT_FALSE(CompanyVideoRecord::shownTitle(onlyTitle));
  // One entry that is not a string spoils the whole list, whereas a null list counts as present
  // and empty.
  EXPECT_FALSE(CompanyVideoRecord::textList({{"restrictedToUsers", {"a", 3}}}, "restrictedToUsers"));
  EXPECT_EQ(CompanyVideoRecord::textList({{"restrictedToUsers", nullptr}}, "restrictedToUsers")->size(), 0u);
  EXPECT_FALSE(CompanyVideoRecord::hasDueDate({{"dueDate", nullptr}}));
}

}  // namespace
}  // namespace quorlen::app
