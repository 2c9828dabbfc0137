#pragma once

namespace quorlen::media {
class VideoSurface;
}

namespace quorlen::app {

// Gives a player's control bar its accessible names in the user's
// language, and again after every language switch.
class PlayerControlNames {
 public:
  static void follow(media::VideoSurface& surface);
};

}  // namespace quorlen::app
