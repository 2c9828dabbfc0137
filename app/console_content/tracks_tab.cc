#include "app/console_content/tracks_tab.h"

namespace quorlen::app {

TracksTab::TracksTab() : PlaceholderScreen("TracksTab") {}

}  // namespace quorlen::app
