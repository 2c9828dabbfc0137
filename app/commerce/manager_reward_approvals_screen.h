#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Reward requests waiting for the manager's decision (console tab). Not built yet: a named view.
class ManagerRewardApprovalsScreen : public PlaceholderScreen {
 public:
  ManagerRewardApprovalsScreen();
};

}  // namespace quorlen::app
