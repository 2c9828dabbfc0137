/*
 * Traces the outline clockwise from the top right as four quarter circles, which cairo joins with
 * straight edges.
 */
#include "app/core/controls/rounded_rectangle.h"

#include <cmath>

namespace quorlen::app {

void roundedRectanglePath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  // Without a new sub-path, a line would run from the current point to the first arc.
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace quorlen::app
