/*
 * Stands in for a real player factory in tests, which can then script and inspect the players that
 * the tested code asked for.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/media/fake_media_player.h"
#include "platform/media/media_player_factory.h"

namespace quorlen::media {

// Hands out FakeMediaPlayers and remembers them, in creation order.
class FakeMediaPlayerFactory final : public MediaPlayerFactory {
 public:
  std::shared_ptr<MediaPlayer> create(Kind kind = Kind::Video) override;

  const std::vector<std::shared_ptr<FakeMediaPlayer>>& created() const { return created_; }
  const std::vector<Kind>& kinds() const { return kinds_; }

 private:
  // Shared ownership keeps a player and its recorded calls readable after the tested code lets go.
  std::vector<std::shared_ptr<FakeMediaPlayer>> created_;
  // Same index as created_.
  std::vector<Kind> kinds_;
};

}  // namespace quorlen::media
