#pragma once

#include <gtkmm/box.h>

#include "app/core/models/app_config.h"

namespace quorlen::app {

// The b2b learner's home under the profile header: progress, learning banner,
// certificates, badges, vouchers and the offline library.
class B2BDashboard : public Gtk::Box {
 public:
  explicit B2BDashboard(AppConfig config);

  const AppConfig& config() const { return config_; }

 private:
  AppConfig config_;
};

}  // namespace quorlen::app
