/*
 * Puts off making the real factory until the first create(), then keeps it and forwards each
 * request to it.
 */
#include "platform/media/deferred_player_factory.h"

#include "platform/media/media_library.h"

namespace quorlen::media {
namespace {

std::unique_ptr<MediaPlayerFactory> factoryFromMediaLibrary() {
  auto create = reinterpret_cast<MediaPlayerFactory* (*)()>(MediaLibrary::symbol(MediaLibrary::kNewPlayerFactory));
  return std::unique_ptr<MediaPlayerFactory>(create());
}

}  // namespace

DeferredPlayerFactory::DeferredPlayerFactory(Factory create)
    : make_(create ? std::move(create) : Factory(factoryFromMediaLibrary)) {}

DeferredPlayerFactory::~DeferredPlayerFactory() = default;

std::shared_ptr<MediaPlayer> DeferredPlayerFactory::create(Kind kind) {
  // If make_() throws, real_ stays null and the next call tries again.
  if (!real_) real_ = make_();
  return real_->create(kind);
}

}  // namespace quorlen::media
