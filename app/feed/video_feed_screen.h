#pragma once

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The vertical feed of videos of the tenant.
class VideoFeedScreen : public PlaceholderScreen {
 public:
  explicit VideoFeedScreen(AppConfig config);

  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
