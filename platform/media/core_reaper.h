#pragma once

#include <cstddef>
#include <functional>

struct mpv_handle;

namespace quorlen::media {

// Shuts engine cores down on worker threads (a few, side by side):
// mpv_terminate_destroy() waits for the core's threads (a stalled network
// read included), which would stall the UI during a feed swipe. Cores still
// pending at exit are finished before the process ends.
class CoreReaper {
 public:
  // Shutdowns run side by side on this many workers.
  static constexpr std::size_t kWorkers = 4;

  // Takes ownership of `handle`; returns at once. `done` runs on the worker
  // thread once the core is gone.
  static void terminate(mpv_handle* handle, std::function<void()> done = {});
  // Runs `work` on the workers too: engine work that may wait on the
  // engine's threads (freeing a software render context). Work that must
  // come before a core's shutdown holds that core.
  static void run(std::function<void()> work);
  // Blocks until every core and work handed over so far is done (tests,
  // benchmarks).
  static void waitIdle();
};

}  // namespace quorlen::media
