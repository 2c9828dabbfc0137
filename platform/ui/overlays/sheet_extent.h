#pragma once

namespace quorlen::ui {

// Heights of a draggable bottom sheet as fractions of the height of the
// window area it covers.
struct SheetExtent {
  double initial = 0.6;
  double min = 0.3;
  double max = 0.9;
};

}  // namespace quorlen::ui
