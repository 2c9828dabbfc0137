#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/media/core_reaper.h"

namespace quorlen::media {

// Keeps every shutdown worker busy until release(), as a slow machine does:
// cores let go of meanwhile stay alive, closing. Tests only.
class HeldShutdowns {
 public:
  HeldShutdowns() {
    for (std::size_t i = 0; i < CoreReaper::kWorkers; ++i) {
      CoreReaper::run([this] {
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return holding_ == CoreReaper::kWorkers; });
  }
  ~HeldShutdowns() {
    release();
    CoreReaper::waitIdle();
  }
  HeldShutdowns(const HeldShutdowns&) = delete;
  HeldShutdowns& operator=(const HeldShutdowns&) = delete;

  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t holding_ = 0;
  bool released_ = false;
};

}  // namespace quorlen::media
