#include "app/creation/ai_curator_dashboard_screen.h"

namespace quorlen::app {

AiCuratorDashboardScreen::AiCuratorDashboardScreen() : PlaceholderScreen("AiCuratorDashboardScreen") {}

}  // namespace quorlen::app
