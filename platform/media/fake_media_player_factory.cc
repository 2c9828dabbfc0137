/*
 * Makes a new fake per request and records it together with the kind asked for.
 */
#include "platform/media/fake_media_player_factory.h"

namespace quorlen::media {

std::shared_ptr<MediaPlayer> FakeMediaPlayerFactory::create(Kind kind) {
  auto player = std::make_shared<FakeMediaPlayer>();
  created_.push_back(player);
  kinds_.push_back(kind);
  return player;
}

}  // namespace quorlen::media
