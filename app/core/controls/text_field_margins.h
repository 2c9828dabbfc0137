#pragma once

namespace Gtk {
class TextView;
}

namespace quorlen::app {

// The inner margins every multi-line field keeps, so its text stays off the
// frame drawn around it (its own or its scroller's).
class TextFieldMargins {
 public:
  static void apply(Gtk::TextView& view);
};

}  // namespace quorlen::app
