#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Field tips waiting for moderation (narrow console tab). Not built yet: a named view.
class UgcModerationTab : public PlaceholderScreen {
 public:
  UgcModerationTab();
};

}  // namespace quorlen::app
