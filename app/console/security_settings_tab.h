#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company's SSO and SCIM settings (console tab). Not built yet: a named view.
class SecuritySettingsTab : public PlaceholderScreen {
 public:
  SecuritySettingsTab();
};

}  // namespace quorlen::app
