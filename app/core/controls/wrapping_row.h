#pragma once

#include <gtkmm/flowbox.h>

namespace quorlen::app {

// Two parts side by side while they fit, the second below the first when the
// width runs short. Neither the row nor its cells take keyboard focus: only
// the parts' own controls do.
inline Gtk::FlowBox* makeWrappingRow(Gtk::Widget& first, Gtk::Widget& second, int columnSpacing) {
  auto* row = Gtk::make_managed<Gtk::FlowBox>();
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_can_focus(false);
  row->set_max_children_per_line(2);
  row->set_column_spacing(columnSpacing);
  row->set_row_spacing(8);
  for (Gtk::Widget* part : {&first, &second}) {
    row->add(*part);
    part->get_parent()->set_can_focus(false);
  }
  return row;
}

}  // namespace quorlen::app
