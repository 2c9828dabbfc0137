#pragma once

#include "app/core/models/app_config.h"

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The in-app notification list. Not built yet: a named page that keeps its arguments.
class NotificationsScreen : public PlaceholderScreen {
 public:
  explicit NotificationsScreen(AppConfig config);
  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
