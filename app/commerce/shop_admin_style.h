#pragma once

#include <gtkmm/widget.h>

namespace quorlen::app {

// Styles of the console's shop views. One provider per distinct rule set,
// kept for the run, so that thousands of rows do not parse CSS each.
class ShopAdminStyle {
 public:
  static void apply(Gtk::Widget& widget, const char* css);
};

}  // namespace quorlen::app
