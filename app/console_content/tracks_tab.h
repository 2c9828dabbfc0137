#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company's learning tracks (console tab). Not built yet: a named view.
class TracksTab : public PlaceholderScreen {
 public:
  TracksTab();
};

}  // namespace quorlen::app
