#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The shop's orders (narrow console tab). Not built yet: a named view.
class SalesTab : public PlaceholderScreen {
 public:
  SalesTab();
};

}  // namespace quorlen::app
