#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Reported videos and field tips in one view (console tab). Not built yet: a named view.
class UnifiedModerationTab : public PlaceholderScreen {
 public:
  UnifiedModerationTab();
};

}  // namespace quorlen::app
