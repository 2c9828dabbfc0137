#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The console's AI content factory view (tab body, no title bar). Not built yet: a named page.
class ContentFactoryScreen : public PlaceholderScreen {
 public:
  ContentFactoryScreen();
};

}  // namespace quorlen::app
