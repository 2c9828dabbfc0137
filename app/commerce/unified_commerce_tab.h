#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The shop's sales and catalogue (console tab). Not built yet: a named view.
class UnifiedCommerceTab : public PlaceholderScreen {
 public:
  UnifiedCommerceTab();
};

}  // namespace quorlen::app
