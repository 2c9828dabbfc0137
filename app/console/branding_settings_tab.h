#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The tenant's name, colour, tags and logos (console tab). Not built yet: a named view.
class BrandingSettingsTab : public PlaceholderScreen {
 public:
  BrandingSettingsTab();
};

}  // namespace quorlen::app
