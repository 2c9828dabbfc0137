/*
 * Keeps one PlayerSettings and starts every player from it.
 */
#pragma once

#include "platform/media/media_player_factory.h"
#include "platform/media/player_settings.h"

namespace quorlen::media {

// Real players, one libmpv core each.
class MpvPlayerFactory final : public MediaPlayerFactory {
 public:
  explicit MpvPlayerFactory(PlayerSettings settings = {});

  std::shared_ptr<MediaPlayer> create(Kind kind = Kind::Video) override;
  // The reference points into the factory, so copy it to outlive the factory.
  const PlayerSettings& settings() const { return settings_; }

 private:
  PlayerSettings settings_;
};

}  // namespace quorlen::media
