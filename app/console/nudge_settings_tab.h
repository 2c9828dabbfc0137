#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company's reminder rules (console tab). Not built yet: a named view.
class NudgeSettingsTab : public PlaceholderScreen {
 public:
  NudgeSettingsTab();
};

}  // namespace quorlen::app
