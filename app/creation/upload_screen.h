#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The single-video publishing page; closes with true after a publish. Not built yet: a named page that keeps its
// arguments.
class UploadScreen : public PlaceholderScreen {
 public:
  UploadScreen();
};

}  // namespace quorlen::app
