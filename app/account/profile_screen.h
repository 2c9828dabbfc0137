#pragma once

#include <optional>
#include <string>

#include <gtkmm/button.h>

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// A user's profile page; without a user id, the signed-in user's own
// profile (for a b2b learner, with the learner dashboard).
class ProfileScreen : public PlaceholderScreen {
 public:
  explicit ProfileScreen(AppConfig config, std::optional<std::string> userId = std::nullopt);

  const AppConfig& config() const { return config_; }
  const std::optional<std::string>& userId() const { return userId_; }
  // Replaces this page by the feed.
  Gtk::Button& feedButton() { return feedButton_; }

 private:
  AppConfig config_;
  std::optional<std::string> userId_;
  Gtk::Button feedButton_;
};

}  // namespace quorlen::app
