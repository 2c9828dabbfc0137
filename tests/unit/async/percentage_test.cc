/*
 * Checks that a ratio is cut, not rounded, to a whole percent.
 */
#include "platform/text/percentage.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quorlen::text {
namespace {

TEST(Percentage, CutsTheRatioToAWholePercentWithoutFloatingPointLoss) {
  struct Case {
    double ratio;
    int percent;
  };
  // Truncating 0.29 * 100 would give 28 and rounding 0.999 would give 100, so the table rules out
  // both. Negative, NaN and infinite ratios give 0, while 12.5 is not capped at 100.
  const Case cases[] = {
      {0.29, 29},  // 28.999999999999996 once multiplied
      {0.57, 57},  // 56.99999999999999
      {0.58, 58},
      {0.999, 99},
      {0.9999, 99},
      {1.0, 100},
      {0.0, 0},
      {0.005, 0},
      {1.0 / 3, 33},
      {2.0 / 3, 66},
      {-0.5, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {12.5, 1250},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    EXPECT_EQ(Percentage::of(c.ratio), c.percent);
  }
  EXPECT_EQ(Percentage::text(0.29), "29%");
  EXPECT_EQ(Percentage::text(0.0), "0%");
}

}  // namespace
}  // namespace quorlen::text
