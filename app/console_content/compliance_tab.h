#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The compliance dashboard (narrow console tab). Not built yet: a named view.
class ComplianceTab : public PlaceholderScreen {
 public:
  ComplianceTab();
};

}  // namespace quorlen::app
