#include "app/feed/offline_library_screen.h"

namespace quorlen::app {

OfflineLibraryScreen::OfflineLibraryScreen() : PlaceholderScreen("OfflineLibraryScreen") {}

}  // namespace quorlen::app
