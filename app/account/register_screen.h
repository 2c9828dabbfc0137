#pragma once

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Account creation for a tenant's visitors.
class RegisterScreen : public PlaceholderScreen {
 public:
  explicit RegisterScreen(AppConfig config);

  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
