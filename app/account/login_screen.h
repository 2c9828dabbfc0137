#pragma once

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The sign-in page (e-mail and password, corporate SSO, registration and
// the offline library).
class LoginScreen : public PlaceholderScreen {
 public:
  explicit LoginScreen(AppConfig config);

  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
