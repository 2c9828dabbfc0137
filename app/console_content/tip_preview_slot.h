#pragma once

#include <memory>
#include <string>

#include "platform/async/task_scope.h"
#include "platform/media/media_player.h"
#include "platform/media/media_player_factory.h"
#include "platform/media/video_surface.h"

namespace quorlen::app {

// The one inline preview of the tip queue: the player, the surface bound to
// it and the id of the previewed tip, made and cleared together. Starting a
// preview clears the former one first, so at most one player lives.
class TipPreviewSlot {
 public:
  // Without a factory every start fails (logged).
  explicit TipPreviewSlot(std::shared_ptr<media::MediaPlayerFactory> factory);
  ~TipPreviewSlot();
  TipPreviewSlot(const TipPreviewSlot&) = delete;
  TipPreviewSlot& operator=(const TipPreviewSlot&) = delete;

  // Clears any preview, then opens `url` exactly as given and plays it once.
  // A failure to start is logged ("Error starting preview: ") and the
  // surface stays.
  void start(std::string tipId, std::string url);
  // Stops the player without waiting, unbinds the surface and lets go of
  // both; a failure is logged ("Error disposing preview player: ") and the
  // slot is cleared anyway. Nothing to do without a preview.
  void cleanup();

  bool active() const { return !tipId_.empty(); }
  const std::string& tipId() const { return tipId_; }
  const std::shared_ptr<media::MediaPlayer>& player() const { return player_; }
  // The preview's surface (200 high, black, rounded), or nullptr.
  media::VideoSurface* surface() const { return surface_.get(); }

 private:
  std::shared_ptr<media::MediaPlayerFactory> factory_;
  std::shared_ptr<media::MediaPlayer> player_;
  std::unique_ptr<media::VideoSurface> surface_;
  std::string tipId_;
  async::TaskScope opening_;
};

}  // namespace quorlen::app
