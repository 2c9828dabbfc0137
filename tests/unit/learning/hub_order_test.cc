/*
 * Checks how assigned videos are compared by title, filtered by a query, ordered by a sort key and
 * shown with their due date. The expected results are whole id sequences, so the order of tied
 * videos is checked as well. Deadlines without an offset depend on the local zone, which is
 * process-wide state, so the date tests hold a ScopedTimeZone while they call the code.
 */
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/models/video_model.h"
#include "app/learning/assigned_video_order.h"
#include "app/learning/learning_date.h"
#include "app/learning/natural_title.h"

namespace quorlen::app {
namespace {

VideoModel hubVideo(std::string id, std::string title, std::vector<std::string> tags = {},
                    std::optional<std::string> due = std::nullopt) {
  VideoModel::Fields fields;
  fields.id = std::move(id);
  // Reads fields.id because the parameter was moved from on the line before.
  fields.url = "https://media.example.test/" + fields.id + ".mp4";
  fields.title = std::move(title);
  fields.tags = std::move(tags);
  fields.dueDate = std::move(due);
  return VideoModel(std::move(fields));
}

std::vector<std::string> idsOf(const std::vector<VideoModel>& videos) {
  std::vector<std::string> ids;
  for (const auto& video : videos) ids.push_back(video.id());
  return ids;
}

// Sets TZ for one scope; the texts without an offset are read in it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which is not the same as TZ set to an empty text; the
  // destructor then unsets the variable.
  std::optional<std::string> saved_;
};

TEST(NaturalTitleTest, ComparesNumberRunsByValueAndTextRunsLowerCased) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // "Aula 2" comes before "Aula 10" because 2 < 10, though as plain text '1' would sort before
  // '2'. Leading zeros do not count, so 007 equals 7. When all shared runs are equal, the shorter
  // title comes first. In "Módulo 3b" the number ties and 'b' against 'a' decides.
  const Case cases[] = {
      {"Aula 2", "Aula 10", -1},
      {"aula 1", "Aula 1", 0},
      {"Video 007", "Video 7", 0},
      {"", "A", -1},
      {"10 Regras", "Alfa", -1},  // '1' is below 'a'
      {"Aula 1", "Aula 1 parte", -1},
      {"NR-10", "nr-9", 1},
      // 21 digits do not fit 64 bits: compared as text, '1' < '9'.
      {"Lote 100000000000000000000", "Lote 9", -1},
      {"Lote 9223372036854775807", "Lote 9223372036854775806", 1},
      // UTF-16 order: U+FF21 (one unit) sorts above U+1F600 (a surrogate pair).
      {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", 1},
      {"Ética", "ética", 0},
      {"Módulo 3b", "módulo 3A", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NaturalTitle::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, and the results must be exactly -1, 0 or 1.
    EXPECT_EQ(NaturalTitle::compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(AssignedVideoOrderTest, FiltersByUntrimmedLowerCasedQueryInTitleOrTag) {
  const std::vector<VideoModel> videos = {hubVideo("a3", "Aula 3"), hubVideo("a3b", "Aula3"),
                                          hubVideo("seg", "Segurança", {"NR-10"}),
                                          hubVideo("eti", "ÉTICA no trabalho")};
  struct Case {
    const char* query;
    std::vector<std::string> ids;
  };
  // "aula " keeps its trailing space and so finds "Aula 3" but not "Aula3", yet a query of spaces
  // alone filters nothing. "nr-1" matches through a tag, and "ética" needs lower-casing beyond
  // ASCII.
  const Case cases[] = {
      {"", {"a3", "a3b", "seg", "eti"}},
      {"   ", {"a3", "a3b", "seg", "eti"}},
      {"aula ", {"a3"}},
      {"AULA", {"a3", "a3b"}},
      {"nr-1", {"seg"}},
      {"ética", {"eti"}},
      {"nada", {}},
  };
  for (const Case& c : cases) {
    // kOldest keeps the input order, so only the filter affects the result.
    EXPECT_EQ(idsOf(AssignedVideoOrder::apply(videos, c.query, AssignedVideoOrder::kOldest)), c.ids)
        << "'" << c.query << "'";
  }
}

TEST(AssignedVideoOrderTest, OrdersBySortKey) {
  // In POSIX notation BRT3 is three hours behind UTC. The deadline of b7 is thus one hour before
  // 2099-01-01 local and still sorts ahead of the videos without a readable date.
  ScopedTimeZone zone("BRT3");
  const std::vector<VideoModel> videos = {
      hubVideo("a10", "Aula 10", {}, "2025-03-05"),
      hubVideo("a2", "Aula 2", {}, "amanhã"),
      hubVideo("a7", "aula 07", {}, "2025-03-05T02:59:59Z"),  // 23:59:59 on the 4th, local
      hubVideo("a1", "Aula 1"),
      hubVideo("b7", "Aula 7", {}, "2098-12-31T23:00:00-03:00"),
  };
  struct Case {
    const char* key;
    std::vector<std::string> ids;
  };
  // "aula 07" and "Aula 7" tie and keep their input order both ways, so the descending list is not
  // the ascending one reversed. kNewest, in contrast, is the exact reverse of the input.
  const Case cases[] = {
      {AssignedVideoOrder::kNaturalAsc, {"a1", "a2", "a7", "b7", "a10"}},
      {AssignedVideoOrder::kNaturalDesc, {"a10", "a7", "b7", "a2", "a1"}},
      // Missing and unreadable dates count as 2099-01-01 local and keep
      // the server's order between them.
      {AssignedVideoOrder::kDeadline, {"a7", "a10", "b7", "a2", "a1"}},
      {AssignedVideoOrder::kOldest, {"a10", "a2", "a7", "a1", "b7"}},
      {AssignedVideoOrder::kNewest, {"b7", "a1", "a7", "a2", "a10"}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(AssignedVideoOrder::apply(videos, "", c.key)), c.ids) << c.key;
}

TEST(AssignedVideoOrderTest, SurvivesAnInconsistentMixOfNumberAndTextRuns) {
  // "007" = "7" as numbers, but each compares differently with a run too
  // long for 64 bits: no strict weak order. The ordering must stay in bounds
  // and keep every video.
  std::vector<VideoModel> videos;
  for (int i = 0; i < 200; ++i) {
    // The first three forms make a cycle: as text "007" is below the long run and the long run is
    // below "7", yet "007" equals "7".
    const char* forms[] = {"7", "007", "100000000000000000000", "7a", "x"};
    videos.push_back(hubVideo(std::to_string(i), forms[i % 5]));
  }
  EXPECT_EQ(AssignedVideoOrder::apply(videos, "", AssignedVideoOrder::kNaturalAsc).size(), videos.size());
}

TEST(LearningDateTest, ShowsTheCalendarFieldsAsWritten) {
  struct Case {
    std::optional<std::string> value;
    const char* expected;
  };
  // The first case stays on the 5th although it is still the 4th in BRT3. Text that is not a full
  // date, or names a day that does not exist such as 29 February 2023, comes back unchanged.
  const Case cases[] = {
      {"2025-03-05T02:00:00Z", "05/03/2025"},
      {"2025-03-05T23:30:00.000+05:00", "05/03/2025"},
      {"2025-03-05", "05/03/2025"},
      {"2025-12-31T23:59:59", "31/12/2025"},
      {"2025-3-5", "2025-3-5"},
      {"amanhã", "amanhã"},
      {"2023-02-29", "2023-02-29"},
      {std::nullopt, ""},
  };
  // Far apart: the UTC day must not move with the zone.
  for (const char* zone : {"UTC+12", "UTC-14", "BRT3"}) {
    // POSIX offsets count westward: UTC+12 is twelve hours behind UTC and UTC-14 fourteen ahead.
    ScopedTimeZone scoped(zone);
    for (const Case& c : cases) {
      EXPECT_EQ(LearningDate::format(c.value), c.expected) << c.value.value_or("(none)") << " in " << zone;
    }
  }
}

}  // namespace
}  // namespace quorlen::app
