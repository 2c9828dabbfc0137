#pragma once

#include <map>

#include "platform/async/clock.h"

namespace quorlen::async {

// Manual time for tests: nothing fires until advance(), which runs every due
// timer in time order (including timers scheduled while advancing).
class FakeClock : public Clock {
 public:
  FakeClock();

  std::chrono::steady_clock::time_point now() const override { return now_; }
  std::chrono::system_clock::time_point wallNow() const override { return wallStart_ + (now_ - start_); }
  TimerId schedule(Milliseconds delay, std::function<void()> callback) override;
  void cancel(TimerId id) override;

  void advance(Milliseconds by);
  size_t pendingTimers() const { return timers_.size(); }

 private:
  struct Key {
    std::chrono::steady_clock::time_point due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point now_;
  std::chrono::system_clock::time_point wallStart_;
  TimerId nextId_ = 1;
  std::map<Key, std::function<void()>> timers_;
};

}  // namespace quorlen::async
