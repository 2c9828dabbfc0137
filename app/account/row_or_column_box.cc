/*
 * Switches a box between row and column as its width changes. Each size allocation runs follow(),
 * which takes a row only if byWidth_ asks for it and rowMinimum() fits; childWidths() supplies the
 * sums that turn one orientation's minimum into the other's. Setting a new orientation causes
 * another layout pass.
 */
#include "app/account/row_or_column_box.h"

#include <algorithm>
#include <utility>

#include <gtkmm/separator.h>

namespace quorlen::app {

RowOrColumnBox::RowOrColumnBox(int spacing, std::function<Gtk::Orientation(int width)> byWidth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing), byWidth_(std::move(byWidth)) {
  // Decided once laid out; a change lays it out again.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) { follow(allocation.get_width()); });
}

void RowOrColumnBox::follow(int width) {
  const bool row = byWidth_(width) == Gtk::ORIENTATION_HORIZONTAL && width >= rowMinimum();
  const Gtk::Orientation wanted = row ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL;
  // Ends the cycle: the pass that follows a change finds the orientation already right.
  if (get_orientation() == wanted) return;
  set_orientation(wanted);
  for (Gtk::Widget* child : get_children()) {
    if (auto* separator = dynamic_cast<Gtk::Separator*>(child))
      separator->set_orientation(row ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
  }
}

RowOrColumnBox::Widths RowOrColumnBox::childWidths() const {
  Widths widths;
  for (const Gtk::Widget* child : get_children()) {
    if (!child->get_visible()) continue;
    int minimum = 0, natural = 0;
    child->get_preferred_width(minimum, natural);
    widths.widestMinimum = std::max(widths.widestMinimum, minimum);
    widths.summedMinimum += minimum;
    ++widths.visible;
  }
  return widths;
}

int RowOrColumnBox::rowMinimum() const {
  int minimum = 0, natural = 0;
  // Named with Gtk::Box:: because the override would answer with the column's minimum even in a
  // row.
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  if (get_orientation() == Gtk::ORIENTATION_HORIZONTAL) return minimum;
  const Widths widths = childWidths();
  const int gaps = std::max(widths.visible - 1, 0) * get_spacing();
  // Swaps the widest child for all of them: minimums 100, 60 and 40 with spacing 8 turn 100 into
  // 100 - 100 + 200 + 16 = 216.
  return minimum - widths.widestMinimum + widths.summedMinimum + gaps;
}

void RowOrColumnBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // GTK's own answer carries the border, padding and CSS margins.
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  if (get_orientation() != Gtk::ORIENTATION_HORIZONTAL) return;
  const Widths widths = childWidths();
  const int gaps = std::max(widths.visible - 1, 0) * get_spacing();
  // The reverse of rowMinimum(): 216 goes back to 100.
  minimum -= widths.summedMinimum + gaps - widths.widestMinimum;
  natural = std::max(natural, minimum);
}

}  // namespace quorlen::app
