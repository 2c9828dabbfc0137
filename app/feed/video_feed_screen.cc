#include "app/feed/video_feed_screen.h"

namespace quorlen::app {

VideoFeedScreen::VideoFeedScreen(AppConfig config) : PlaceholderScreen("VideoFeedScreen"), config_(std::move(config)) {}

}  // namespace quorlen::app
