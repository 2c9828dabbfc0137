/*
 * Raises the box's natural width to the preferred one and leaves the minimum alone: a natural 200
 * with 480 preferred becomes 480.
 */
#include "platform/ui/overlays/dialog_box.h"

#include <algorithm>

namespace quorlen::ui {

DialogBox::DialogBox(Gtk::Orientation orientation, int spacing, int preferredWidth)
    : Gtk::Box(orientation, spacing), preferredWidth_(preferredWidth) {}

void DialogBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(natural, preferredWidth_);
}

}  // namespace quorlen::ui
