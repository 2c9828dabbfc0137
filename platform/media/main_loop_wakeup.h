#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace quorlen::media {

// Runs a handler on the GLib main loop when poked from any thread. A burst of
// notify() calls schedules one idle, not one per call. The engine calls
// notify() from its own threads, so the owner must stop those callbacks
// before destroying the wakeup; after destruction the handler never runs,
// even if an idle was already queued.
class MainLoopWakeup {
 public:
  explicit MainLoopWakeup(std::function<void()> handler);
  ~MainLoopWakeup();
  MainLoopWakeup(const MainLoopWakeup&) = delete;
  MainLoopWakeup& operator=(const MainLoopWakeup&) = delete;

  void notify() noexcept;
  // For C callbacks: `data` is a MainLoopWakeup*.
  static void notifyCallback(void* data) noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quorlen::media
