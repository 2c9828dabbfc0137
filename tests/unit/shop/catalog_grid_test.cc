#include <gtest/gtest.h>

#include "app/commerce/catalog_grid.h"

namespace quorlen::app {
namespace {

TEST(CatalogGridTest, ColumnsAndContentWidthFollowTheBreakpoints) {
  struct Case {
    double width;
    int columns;
    double contentWidth;
    double sideMargin;
    double gap;
  };
  const Case cases[] = {
      {339, 1, 339, 16, 12},   {340, 2, 340, 16, 12},   {600, 2, 600, 16, 12},
      {601, 2, 601, 24, 20},   {849, 2, 849, 24, 20},   {850, 3, 850, 24, 20},
      {1199, 3, 1199, 24, 20}, {1200, 4, 1160, 24, 20}, {1920, 4, 1160, 24, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CatalogGrid grid = CatalogGrid::forSize(c.width, 800);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_DOUBLE_EQ(grid.contentWidth, c.contentWidth);
    EXPECT_DOUBLE_EQ(grid.sideMargin, c.sideMargin);
    EXPECT_DOUBLE_EQ(grid.gap, c.gap);
    EXPECT_DOUBLE_EQ(grid.verticalMargin, 16);
    // The cards and gaps fill the content width between the margins.
    EXPECT_NEAR(grid.columns * grid.cardWidth + (grid.columns - 1) * grid.gap + 2 * grid.sideMargin, grid.contentWidth,
                1e-9);
  }
}

TEST(CatalogGridTest, CardHeightIsClampedByLayout) {
  // Wide: 1.25 × width within [280, clamp(0.55 × H, 320, 390)].
  // 1200 → card (1160 − 48 − 60) / 4 = 263 → 328.75, under the 390 cap of a tall page.
  EXPECT_DOUBLE_EQ(CatalogGrid::forSize(1200, 1000).cardHeight, 328.75);
  // A short page caps at 320.
  EXPECT_DOUBLE_EQ(CatalogGrid::forSize(1200, 400).cardHeight, 320);
  // 601 → card (601 − 48 − 20) / 2 = 266.5 → 333.125, capped by 0.55 × 600 = 330.
  EXPECT_DOUBLE_EQ(CatalogGrid::forSize(601, 600).cardHeight, 330);
  // Narrow: 1.4 × width within [220, 290]: 339 → 307 wide → 290; 340 → 148 → 220.
  EXPECT_DOUBLE_EQ(CatalogGrid::forSize(339, 800).cardHeight, 290);
  EXPECT_DOUBLE_EQ(CatalogGrid::forSize(340, 800).cardHeight, 220);
  // Nothing negative for a sliver of a page.
  EXPECT_GE(CatalogGrid::forSize(10, 10).cardWidth, 0);
}

}  // namespace
}  // namespace quorlen::app
