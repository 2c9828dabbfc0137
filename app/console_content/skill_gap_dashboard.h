#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company's skill gaps by department (console tab). Not built yet: a named view.
class SkillGapDashboard : public PlaceholderScreen {
 public:
  SkillGapDashboard();
};

}  // namespace quorlen::app
