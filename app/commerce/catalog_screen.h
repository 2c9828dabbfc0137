#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The learner's reward shop. Not built yet: a named page that keeps its arguments.
class CatalogScreen : public PlaceholderScreen {
 public:
  CatalogScreen();
};

}  // namespace quorlen::app
