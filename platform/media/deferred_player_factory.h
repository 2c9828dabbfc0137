#pragma once

#include <functional>
#include <memory>

#include "platform/media/media_player_factory.h"

namespace quorlen::media {

// The launcher's player factory: the media library's own, made when the
// first player is asked for, so that start-up maps none of the library.
class DeferredPlayerFactory final : public MediaPlayerFactory {
 public:
  // Makes the real factory; throws MediaError(EngineUnavailable) when it
  // cannot.
  using Factory = std::function<std::unique_ptr<MediaPlayerFactory>()>;

  // Without a factory: the media library's, with the default settings.
  explicit DeferredPlayerFactory(Factory create = {});
  ~DeferredPlayerFactory() override;

  std::shared_ptr<MediaPlayer> create(Kind kind = Kind::Video) override;

 private:
  Factory make_;
  std::unique_ptr<MediaPlayerFactory> real_;
};

}  // namespace quorlen::media
