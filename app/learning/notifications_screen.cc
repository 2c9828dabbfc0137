#include "app/learning/notifications_screen.h"

namespace quorlen::app {

NotificationsScreen::NotificationsScreen(AppConfig config)
    : PlaceholderScreen("NotificationsScreen"), config_(std::move(config)) {}

}  // namespace quorlen::app
