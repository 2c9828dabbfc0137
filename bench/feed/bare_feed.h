#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include "bench/media/bare_mpv.h"

namespace quorlen::bench {

// The feed's work with nothing of the program: one libmpv core and render
// context per kept page (the current one and its neighbours), the ones
// leaving destroyed, the ones coming opened paused, the current one playing
// in a GLArea. The baseline of the swipe benchmark's memory.
class BareFeed {
 public:
  explicit BareFeed(std::vector<std::string> clips);
  ~BareFeed();
  BareFeed(const BareFeed&) = delete;
  BareFeed& operator=(const BareFeed&) = delete;

  // Moves to the next clip; false at the end of the list.
  bool next();
  // Waits until the current page has drawn a video frame since it was shown.
  bool waitForFirstFrame();
  int current() const { return current_; }
  int liveCores() const { return static_cast<int>(kept_.size()); }

 private:
  struct Page {
    int index;
    std::unique_ptr<BareMpv> player;
  };
  void moveTo(int index);

  std::vector<std::string> clips_;
  Gtk::Window window_;
  Gtk::Stack stack_;
  std::deque<Page> kept_;
  int current_ = -1;
  int framesWhenShown_ = 0;
};

}  // namespace quorlen::bench
