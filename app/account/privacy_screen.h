#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The privacy page. Not built yet: a named page that keeps its arguments.
class PrivacyScreen : public PlaceholderScreen {
 public:
  PrivacyScreen();
};

}  // namespace quorlen::app
