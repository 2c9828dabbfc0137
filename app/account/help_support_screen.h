#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The help and support page. Not built yet: a named page that keeps its arguments.
class HelpSupportScreen : public PlaceholderScreen {
 public:
  HelpSupportScreen();
};

}  // namespace quorlen::app
