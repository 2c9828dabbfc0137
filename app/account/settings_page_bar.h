#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The title row of the profile's settings pages: the page's own back button
// (kept by the page across rebuilds, taken over by each new bar) and the bold
// one-line title.
class SettingsPageBar : public Gtk::Box {
 public:
  SettingsPageBar(Gtk::Button& back, const std::string& backName, const std::string& title);

  Gtk::Label& title() { return title_; }

 private:
  Gtk::Label title_;
};

}  // namespace quorlen::app
