#include "app/account/profile_screen.h"

namespace quorlen::app {

ProfileScreen::ProfileScreen(AppConfig config, std::optional<std::string> userId)
    : PlaceholderScreen("ProfileScreen"), config_(std::move(config)), userId_(std::move(userId)) {}

}  // namespace quorlen::app
