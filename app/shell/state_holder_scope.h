#pragma once

#include <memory>

#include "platform/ui/state/state_scope.h"

namespace quorlen::app {

// The app-wide state holders, each made once by its first reader through a
// look-up in sl(). This scope (with the home library's holders, see
// HomeModule) is the only place that asks the locator for a state holder:
// any other look-up would make a second, unconnected one.
std::unique_ptr<ui::StateScope> createStateHolderScope();

}  // namespace quorlen::app
