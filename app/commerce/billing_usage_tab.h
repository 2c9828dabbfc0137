#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The tenant's plan and usage (console tab). Not built yet: a named view.
class BillingUsageTab : public PlaceholderScreen {
 public:
  BillingUsageTab();
};

}  // namespace quorlen::app
