#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The console's AI draft curation view (tab body, no title bar). Not built yet: a named page.
class AiCuratorDashboardScreen : public PlaceholderScreen {
 public:
  AiCuratorDashboardScreen();
};

}  // namespace quorlen::app
