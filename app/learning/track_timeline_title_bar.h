#pragma once

#include <optional>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

namespace quorlen::app {

// The timeline's transparent title bar: a back arrow and the track's title in
// one line. Following a scroll position, it is at its full height at the top
// and shrinks with the scroll down to the height of a plain bar, where it
// stays pinned.
class TrackTimelineTitleBar : public Gtk::Box {
 public:
  static constexpr int kExpandedHeight = 120;
  static constexpr int kCollapsedHeight = 56;

  // No title: the back arrow alone, at the collapsed height.
  explicit TrackTimelineTitleBar(std::optional<std::string> title);
  ~TrackTimelineTitleBar() override;

  // Takes its height from the scroll offset of `adjustment` from now on.
  void follow(const Glib::RefPtr<Gtk::Adjustment>& adjustment);
  int barHeight() const { return height_; }

  Gtk::Button& backButton() { return back_; }
  // Null without a title.
  Gtk::Label* titleLabel() { return title_ ? &*title_ : nullptr; }

 private:
  void setHeight(int height);

  Gtk::Button back_;
  std::optional<Gtk::Label> title_;
  int height_ = kCollapsedHeight;
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  sigc::connection scrolled_;
};

}  // namespace quorlen::app
