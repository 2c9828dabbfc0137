#include <gtest/gtest.h>

#include "app/console_content/moderation_tab.h"
#include "app/console_content/tracks_tab.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// Truncating rate × 100 gave 28 for 0.29: the percentage rounds down only
// what the binary fraction lost.
TEST(ContentFiguresTest, PercentagesRoundDownWithoutLosingAPoint) {
  const std::pair<double, int> cases[] = {{0.29, 29}, {0.57, 57}, {0.999, 99}, {1.0, 100}, {0.0, 0},
                                          {0.5, 50},  {-0.2, 0},  {0.014, 1},  {1.5, 150}};
  for (const auto& [rate, expected] : cases) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(TracksTab::percent(rate), expected);
  }
}

// Day/month/year without leading zeros as written in the text; none when it
// does not parse.
TEST(ContentFiguresTest, ReportDatesReadAsWrittenOrNotAtAll) {
  test::LogCapture logs;
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2026-03-05T10:00:00Z", "5/3/2026"},
      {"2026-12-31T23:30:00-03:00", "31/12/2026"},
      {"2026-01-01T00:30:00+02:00", "1/1/2026"},
      {"2026-07-04", "4/7/2026"},
      {"ontem", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ModerationTab::reportDate(text), expected);
  }
  EXPECT_TRUE(logs.contains("Error parsing date: "));
}

}  // namespace
}  // namespace quorlen::app
