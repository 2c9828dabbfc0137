#pragma once

#include "app/core/models/app_config.h"

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The learner's hub of assigned videos, tracks and history. Not built yet: a named page that keeps its arguments.
class MyLearningHubScreen : public PlaceholderScreen {
 public:
  MyLearningHubScreen(AppConfig config, int initialTab);
  const AppConfig& config() const { return config_; }
  int initialTab() const { return initialTab_; }

 private:
  AppConfig config_;
  int initialTab_;
};

}  // namespace quorlen::app
