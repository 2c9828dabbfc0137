#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// Stands in for a screen whose own work is still to come: a page that shows
// the screen's class name, so the routing to it can be seen and tested.
class PlaceholderScreen : public Gtk::Box {
 public:
  const std::string& screenName() const { return screenName_; }

 protected:
  explicit PlaceholderScreen(std::string screenName);

 private:
  std::string screenName_;
  Gtk::Label label_;
};

}  // namespace quorlen::app
