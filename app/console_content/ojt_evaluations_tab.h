#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Practical evaluations waiting for a sign-off (console tab). Not built yet: a named view.
class OjtEvaluationsTab : public PlaceholderScreen {
 public:
  OjtEvaluationsTab();
};

}  // namespace quorlen::app
