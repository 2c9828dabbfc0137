#pragma once

#include <memory>

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class VideoPlayerItem;

// The vertical feed of videos of the tenant. For now: the first video of
// the tenant's feed, playing in one active player page.
class VideoFeedScreen : public PlaceholderScreen {
 public:
  explicit VideoFeedScreen(AppConfig config);
  ~VideoFeedScreen() override;

  const AppConfig& config() const { return config_; }
  // The page of the first video, once it is loaded; else nullptr.
  VideoPlayerItem* item() { return item_.get(); }

 private:
  async::Task<void> loadFirstVideo();

  AppConfig config_;
  std::unique_ptr<VideoPlayerItem> item_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
