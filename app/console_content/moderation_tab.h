#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The open video reports (narrow console tab). Not built yet: a named view.
class ModerationTab : public PlaceholderScreen {
 public:
  ModerationTab();
};

}  // namespace quorlen::app
