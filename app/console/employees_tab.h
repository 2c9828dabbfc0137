#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The company's employees with their training figures (console tab). Not built yet: a named view.
class EmployeesTab : public PlaceholderScreen {
 public:
  EmployeesTab();
};

}  // namespace quorlen::app
