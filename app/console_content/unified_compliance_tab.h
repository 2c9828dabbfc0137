#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The compliance dashboard and the attention report in one view (console tab). Not built yet: a named view.
class UnifiedComplianceTab : public PlaceholderScreen {
 public:
  UnifiedComplianceTab();
};

}  // namespace quorlen::app
