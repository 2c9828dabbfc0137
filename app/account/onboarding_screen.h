#pragma once

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The first-run pages of a tenant; at their end the user goes on to the
// session router.
class OnboardingScreen : public PlaceholderScreen {
 public:
  explicit OnboardingScreen(AppConfig config);

  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
