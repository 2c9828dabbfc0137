#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The coloured band over a shop tab of the console: its figures side by
// side in equal columns, each a value above its label.
class ShopAdminHeader : public Gtk::Box {
 public:
  // `css` gives the band its gradient, corners and padding.
  explicit ShopAdminHeader(const char* css);

  // Adds a figure; hands back the label of its value.
  Gtk::Label* addFigure(const std::string& value, const std::string& label);
};

}  // namespace quorlen::app
