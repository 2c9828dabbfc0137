#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The signed-in user's profile editor; closes with true once saved. Not built yet: a named page that keeps its
// arguments.
class EditProfileScreen : public PlaceholderScreen {
 public:
  EditProfileScreen();
};

}  // namespace quorlen::app
