#pragma once

#include <memory>

#include "platform/media/media_player.h"

namespace quorlen::media {

// Makes players with the program's settings; services take one so tests can
// hand them fakes.
class MediaPlayerFactory {
 public:
  enum class Kind {
    Video,
    // Plays only the audio of its source (second audio track kept in step
    // with a video player); never draws.
    AudioOnly
  };

  virtual ~MediaPlayerFactory() = default;
  // Throws MediaError(EngineUnavailable) when the engine cannot start.
  virtual std::shared_ptr<MediaPlayer> create(Kind kind = Kind::Video) = 0;
};

}  // namespace quorlen::media
