#pragma once

namespace quorlen::app {

// Geometry of the shop's product grid for the page's width and height.
struct CatalogGrid {
  int columns = 1;
  double contentWidth = 0;  // centred within the page when narrower
  double sideMargin = 16;
  double gap = 12;
  double verticalMargin = 16;
  double cardWidth = 0;
  double cardHeight = 0;

  static CatalogGrid forSize(double width, double height);
};

}  // namespace quorlen::app
