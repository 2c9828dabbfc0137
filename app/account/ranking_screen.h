#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company rankings of colleagues and departments. Not built yet: a named page that keeps its arguments.
class RankingScreen : public PlaceholderScreen {
 public:
  RankingScreen();
};

}  // namespace quorlen::app
