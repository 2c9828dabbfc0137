#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace quorlen::test {

// Records every top-level window created, mapped and destroyed on a display
// from its construction on, from the X server's own events: a window shown
// for an instant is recorded as surely as one that stays.
class WindowMapRecorder {
 public:
  explicit WindowMapRecorder(const std::string& display);
  ~WindowMapRecorder();
  WindowMapRecorder(const WindowMapRecorder&) = delete;
  WindowMapRecorder& operator=(const WindowMapRecorder&) = delete;

  // Waits until every window created so far is destroyed again, as the
  // server does for a client that went away. Returns whether that happened.
  // A client's requests reach the server before its disconnection, so every
  // map it asked for has been recorded by then.
  bool waitUntilAllDestroyed(std::chrono::milliseconds timeout);
  // Waits until at least one window has been mapped.
  bool waitForAMap(std::chrono::milliseconds timeout);
  const std::vector<unsigned long>& mapped() const { return mapped_; }
  std::size_t created() const { return created_; }

 private:
  bool waitUntil(bool (WindowMapRecorder::*done)() const, std::chrono::milliseconds timeout);
  void readEvents();
  bool allDestroyed() const { return alive_.empty(); }
  bool anyMapped() const { return !mapped_.empty(); }

  std::unique_ptr<Display, int (*)(Display*)> display_;
  std::set<unsigned long> alive_;
  std::vector<unsigned long> mapped_;
  std::size_t created_ = 0;
};

}  // namespace quorlen::test
