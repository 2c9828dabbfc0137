#include "app/console/management_screen.h"

namespace quorlen::app {

ManagementScreen::ManagementScreen(std::optional<std::string> initialTab)
    : PlaceholderScreen("ManagementScreen"), initialTab_(std::move(initialTab)) {}

}  // namespace quorlen::app
