#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

namespace quorlen::app {

// The feed's row of chips: the feeds of the business model, then the
// tenant's tags. Names are shown as they stand in every language.
class FeedChipsBar : public Gtk::ScrolledWindow {
 public:
  struct Chip {
    std::string name;
    bool isFeed = true;
    bool selected = false;
  };

  FeedChipsBar();

  // Rebuilds the row only when the chips changed.
  void setChips(std::vector<Chip> chips);
  const std::vector<Chip>& chips() const { return chips_; }
  // The chip's button, or nullptr.
  Gtk::Button* chipButton(const std::string& name, bool isFeed);
  // The width that shows every chip whole, without scrolling.
  int wholeRowWidth();

  sigc::signal<void(const Chip&)>& signalTapped() { return tapped_; }

 private:
  std::vector<Chip> chips_;
  Gtk::Box row_;
  std::vector<std::unique_ptr<Gtk::Button>> buttons_;
  sigc::signal<void(const Chip&)> tapped_;
};

}  // namespace quorlen::app
