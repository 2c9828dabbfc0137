/*
 * Tracks the windows of one X display from the events of its root window. The constructor
 * subscribes, and the two public waits share one loop that drains queued events into the created,
 * alive and mapped records before testing its condition. The records change only during such a
 * wait, so the accessors show what the last one read.
 */
#include "tests/e2e/window_map_recorder.h"

#include <poll.h>

#include <stdexcept>

namespace quorlen::test {

WindowMapRecorder::WindowMapRecorder(const std::string& display)
    : display_(XOpenDisplay(display.c_str()), XCloseDisplay) {
  if (!display_) throw std::runtime_error("cannot open display " + display);
  Display* d = display_.get();
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // Selected before the caller starts anything on the display.
  XSync(d, False);
}

WindowMapRecorder::~WindowMapRecorder() = default;

void WindowMapRecorder::readEvents() {
  Display* d = display_.get();
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    switch (event.type) {
      case CreateNotify:
        ++created_;
        alive_.insert(event.xcreatewindow.window);
        break;
      case DestroyNotify:
        alive_.erase(event.xdestroywindow.window);
        break;
      case MapNotify:
        if (event.xmap.event == DefaultRootWindow(d)) mapped_.push_back(event.xmap.window);
        break;
      default:
        break;
    }
  }
}

bool WindowMapRecorder::waitUntil(bool (WindowMapRecorder::*done)() const, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Display* d = display_.get();
  for (;;) {
    // Xlib may already have read events into its own queue, where poll on the socket would not
    // notice them, so the queue is drained before sleeping.
    readEvents();
    if ((this->*done)()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{ConnectionNumber(d), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

// With no creation recorded the alive set is empty, and this returns true after one pass.
bool WindowMapRecorder::waitUntilAllDestroyed(std::chrono::milliseconds timeout) {
  return waitUntil(&WindowMapRecorder::allDestroyed, timeout);
}

bool WindowMapRecorder::waitForAMap(std::chrono::milliseconds timeout) {
  return waitUntil(&WindowMapRecorder::anyMapped, timeout);
}

}  // namespace quorlen::test
