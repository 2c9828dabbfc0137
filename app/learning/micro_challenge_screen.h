#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The page that answers the active spaced-repetition challenge. Not built yet: a named page that keeps its arguments.
class MicroChallengeScreen : public PlaceholderScreen {
 public:
  MicroChallengeScreen();
};

}  // namespace quorlen::app
