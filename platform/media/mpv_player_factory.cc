/*
 * Reduces the requested kind to one flag: AudioOnly passes true to MpvPlayer::create, and other
 * kinds pass false.
 */
#include "platform/media/mpv_player_factory.h"

#include "platform/media/mpv_player.h"

namespace quorlen::media {

MpvPlayerFactory::MpvPlayerFactory(PlayerSettings settings) : settings_(std::move(settings)) {}

std::shared_ptr<MediaPlayer> MpvPlayerFactory::create(Kind kind) {
  return MpvPlayer::create(settings_, kind == Kind::AudioOnly);
}

}  // namespace quorlen::media
