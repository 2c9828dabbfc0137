#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The shop's products (narrow console tab). Not built yet: a named view.
class CatalogTab : public PlaceholderScreen {
 public:
  CatalogTab();
};

}  // namespace quorlen::app
