/*
 * Checks the arithmetic behind usage cards and history bars: use against a limit, JSON counts read
 * as whole numbers, and minutes turned into a share of a bar. All functions are static and share
 * no state, so rows can be added freely.
 */
#include <gtest/gtest.h>

#include "app/commerce/billing_usage_tab.h"
#include "app/commerce/usage_cards.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

// Exactly 75% is still calm and exactly 90% still near; the next colour needs more. The cap
// applies to ratio and percentage, not to the amount: 120 of 100 shows 100.0% beside "120 / 100".
// A limit of -1 means unlimited, while 0 and -5 give a ratio of 0 without a division.
TEST(UsageFigures, CardsCompareStrictlyAndCapTheRatio) {
  struct Case {
    std::int64_t used, limit;
    ui::Color color;
    std::string percent, amount;
    double ratio;
  } cases[] = {
      {75, 100, UsageCards::kCalm, "75.0%", "75 / 100", 0.75},
      {76, 100, UsageCards::kNear, "76.0%", "76 / 100", 0.76},
      {90, 100, UsageCards::kNear, "90.0%", "90 / 100", 0.90},
      {91, 100, UsageCards::kOver, "91.0%", "91 / 100", 0.91},
      {120, 100, UsageCards::kOver, "100.0%", "120 / 100", 1.0},
      {12, -1, UsageCards::kCalm, "Ilimitado", "12 / ∞", 0},
      {5, 0, UsageCards::kCalm, "0.0%", "5 / 0", 0},
      {5, -5, UsageCards::kCalm, "0.0%", "5 / -5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.used << " of " << c.limit);
    UsageCards::Figure f = UsageCards::figureOf(c.used, c.limit, "Ilimitado");
    EXPECT_EQ(f.color, c.color);
    EXPECT_EQ(f.percent, c.percent);
    EXPECT_EQ(f.amount, c.amount);
    EXPECT_DOUBLE_EQ(f.ratio, c.ratio);
  }
  // Storage rounds halves away from zero; a missing figure is the fallback.
  const json usage = {{"a", 2.5}, {"b", 2.4}, {"c", 7}, {"d", "7"}};
  EXPECT_EQ(UsageCards::readCount(usage, "a", 0), 3);
  EXPECT_EQ(UsageCards::readCount(usage, "b", 0), 2);
  EXPECT_EQ(UsageCards::readCount(usage, "c", 0), 7);
  // A number sent as text is not converted, so "7" counts as missing.
  EXPECT_EQ(UsageCards::readCount(usage, "d", -1), -1);
  EXPECT_EQ(UsageCards::readCount(usage, "missing", -1), -1);
}

TEST(UsageFigures, HistoryBarsAndMetricColumns) {
  // The share is kept between 0.05 and 1, so an empty day still shows a sliver. A scale below 1
  // counts as 1: 0.5 of 0.5 gives 0.5, and 0 of 0 does not divide by zero.
  struct Case {
    double minutes, scale, share;
  } cases[] = {{0, 60, 0.05}, {30, 60, 0.5}, {60, 60, 1.0}, {0, 0, 0.05}, {0.5, 0.5, 0.5}, {90, 60, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " of " << c.scale);
    EXPECT_DOUBLE_EQ(BillingUsageTab::historyShare(c.minutes, c.scale), c.share);
  }
  EXPECT_EQ(BillingUsageTab::columnsFor(800), 2);
  EXPECT_EQ(BillingUsageTab::columnsFor(801), 4);
}

}  // namespace
}  // namespace quorlen::app
