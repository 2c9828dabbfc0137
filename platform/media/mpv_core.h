#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/media/player_settings.h"

struct mpv_handle;

namespace quorlen::media {

// One libmpv core with the options every player of the program uses. Shared
// by its player and, while one exists, its renderer: the core outlives both,
// since a render context must be freed before its core.
class MpvCore {
 public:
  // Throws MediaError(EngineUnavailable).
  static std::shared_ptr<MpvCore> start(const PlayerSettings& settings, bool audioOnly);
  ~MpvCore();
  MpvCore(const MpvCore&) = delete;
  MpvCore& operator=(const MpvCore&) = delete;

  mpv_handle* handle() const { return handle_; }
  // Video goes through a render context while one exists, and to the null
  // output otherwise.
  bool drawsThroughRenderer() const { return drawsThroughRenderer_; }

  // A core has one render context at a time, and a software one is freed
  // on a worker: the next one waits until the previous is gone.
  void renderContextLeaving();
  void renderContextGone();
  void waitForRenderContextGone();

  // Cores started and not yet shut down (the shutdown finishes on a worker).
  static int liveCount();

 private:
  MpvCore(mpv_handle* handle, bool drawsThroughRenderer);

  mpv_handle* handle_;
  bool drawsThroughRenderer_;
  std::mutex leavingMutex_;
  std::condition_variable gone_;
  int leaving_ = 0;
};

}  // namespace quorlen::media
