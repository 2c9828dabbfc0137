#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::test {

struct X11Window {
  unsigned long id;
  std::string title;
  int width;
  int height;
  bool viewable;
};

// Top-level client windows of one process (by _NET_WM_PID) on $DISPLAY.
std::vector<X11Window> windowsOfProcess(pid_t pid);

// The first viewable window of the process, once there is one.
std::optional<X11Window> waitForViewableWindow(pid_t pid, std::chrono::milliseconds timeout);

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
void requestClose(unsigned long window);

}  // namespace quorlen::test
