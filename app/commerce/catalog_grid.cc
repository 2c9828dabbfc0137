/*
 * Derives columns, margins and card size from the page size alone; a 1000 by 700 page gets three
 * cards of (1000 - 48 - 40) / 3 = 304 by 380.
 */
#include "app/commerce/catalog_grid.h"

#include <algorithm>

namespace quorlen::app {

CatalogGrid CatalogGrid::forSize(double width, double height) {
  CatalogGrid grid;
  grid.columns = width >= 1200 ? 4 : width >= 850 ? 3 : width >= 340 ? 2 : 1;
  grid.contentWidth = width >= 1200 ? 1160 : width;
  const bool wide = width > 600;
  grid.sideMargin = wide ? 24 : 16;
  grid.gap = wide ? 20 : 12;
  grid.cardWidth =
      std::max(0.0, (grid.contentWidth - 2 * grid.sideMargin - (grid.columns - 1) * grid.gap) / grid.columns);
  if (wide) {
    // The ceiling is at least 320, which keeps it above the 280 floor as std::clamp requires.
    const double tallest = std::clamp(0.55 * height, 320.0, 390.0);
    grid.cardHeight = std::clamp(1.25 * grid.cardWidth, 280.0, tallest);
  } else {
    grid.cardHeight = std::clamp(1.4 * grid.cardWidth, 220.0, 290.0);
  }
  return grid;
}

}  // namespace quorlen::app
