#include "app/learning/track_timeline_screen.h"

namespace quorlen::app {

TrackTimelineScreen::TrackTimelineScreen(std::string trackId)
    : PlaceholderScreen("TrackTimelineScreen"), trackId_(std::move(trackId)) {}

}  // namespace quorlen::app
