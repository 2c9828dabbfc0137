#pragma once

#include <cstddef>

#include <sigc++/sigc++.h>

namespace quorlen::media {

// Draws one player's video into a surface. A player has at most one live
// renderer; a VideoSurface owns it while its view is realized.
class VideoRenderer {
 public:
  enum class Api { OpenGl, Software };

  virtual ~VideoRenderer() = default;

  // Draws the current frame into framebuffer `fbo` of the current GL context
  // (OpenGl renderers only). Sizes are in device pixels.
  virtual void renderGl(int fbo, int width, int height) = 0;
  // Draws into 32-bit pixels laid out as cairo's RGB24 (Software only).
  virtual void renderSoftware(int width, int height, std::size_t stride, void* pixels) = 0;
  // True once a video frame has been delivered: earlier renders are black.
  virtual bool hasFrame() const = 0;

  // A new frame is waiting to be drawn (main loop).
  sigc::signal<void()>& signalRedraw() { return redraw_; }
  // The player went away: the owner must destroy the renderer now (with its
  // GL context current), before the engine is shut down.
  sigc::signal<void()>& signalInvalidated() { return invalidated_; }

 private:
  sigc::signal<void()> redraw_;
  sigc::signal<void()> invalidated_;
};

}  // namespace quorlen::media
