#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The videos kept on this device for watching without a connection.
class OfflineLibraryScreen : public PlaceholderScreen {
 public:
  OfflineLibraryScreen();
};

}  // namespace quorlen::app
