#pragma once

#include <string_view>

#include <glibmm/ustring.h>
#include <gtkmm/label.h>

namespace quorlen::ui {

// Text from outside (the backend, the user, files) is shown as it is: never
// parsed as Pango markup, and invalid UTF-8 is replaced rather than dropped.
class PlainText {
 public:
  static Glib::ustring sanitize(std::string_view text);
  static void set(Gtk::Label& label, std::string_view text);
};

}  // namespace quorlen::ui
