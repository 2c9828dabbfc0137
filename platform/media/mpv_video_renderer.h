#pragma once

#include <memory>

#include "platform/media/video_renderer.h"

struct mpv_render_context;

namespace quorlen::media {

class MainLoopWakeup;
class MpvCore;

// A libmpv render context (OpenGL or software) for one core. Created and
// destroyed on the main loop; an OpenGL one needs its GL context current at
// both ends.
class MpvVideoRenderer final : public VideoRenderer {
 public:
  // Shared with the player, which must reach the live renderer to invalidate
  // it before shutting its core down.
  struct Link {
    MpvVideoRenderer* renderer = nullptr;
  };

  // Throws MediaError(EngineUnavailable) when the render context cannot be
  // made (no usable GL, for instance). Without a core (the player's has not
  // started yet) it draws black until attachCore().
  MpvVideoRenderer(std::shared_ptr<MpvCore> core, std::shared_ptr<Link> link, Api api);
  ~MpvVideoRenderer() override;
  MpvVideoRenderer(const MpvVideoRenderer&) = delete;
  MpvVideoRenderer& operator=(const MpvVideoRenderer&) = delete;

  void renderGl(int fbo, int width, int height) override;
  void renderSoftware(int width, int height, std::size_t stride, void* pixels) override;
  bool hasFrame() const override { return hasFrame_; }

  // The player is going away; tells the owner to destroy this renderer.
  void invalidate();
  // The player has a picture for this renderer (playback restarted on it),
  // even if the engine's frame announcement was missed.
  void videoReady();
  // The player's core has started: the context is made on the next render.
  void attachCore(std::shared_ptr<MpvCore> core);

 private:
  void onUpdate();
  void createContext();
  bool ensureContext();

  std::shared_ptr<MpvCore> core_;
  std::shared_ptr<Link> link_;
  Api api_;
  mpv_render_context* context_ = nullptr;
  std::unique_ptr<MainLoopWakeup> wakeup_;
  bool hasFrame_ = false;
  bool failed_ = false;
};

}  // namespace quorlen::media
