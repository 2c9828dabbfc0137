/*
 * Keeps opened, paused players for the videos around the feed's current index and hands them out
 * by video id. updateFeed stores the shared list and calls preload, which works out the window,
 * lets go of players outside it and opens the missing ones; getPlayer searches that same cache and
 * otherwise makes a player that is not kept. Every new player passes through factory(), so a
 * missing factory shows up there as a MediaError. Saved positions sit in their own map, which
 * neither eviction nor disposeAll touches.
 */
#include "app/feed/video_preload_service.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "app/core/services/api_service.h"
#include "platform/log/log.h"
#include "platform/media/media_error.h"

namespace quorlen::services {

namespace {

// Positions under a second are not worth resuming from.
constexpr VideoPreloadService::Milliseconds kShortestSavedPosition{1000};

}  // namespace

VideoPreloadService::VideoPreloadService() : ownApi_(std::make_unique<ApiService>()), api_(ownApi_.get()) {}

VideoPreloadService::VideoPreloadService(media::MediaPlayerFactory& factory, const ApiService& api)
    : api_(&api), factory_(&factory) {}

VideoPreloadService::~VideoPreloadService() = default;

void VideoPreloadService::setPlayerFactory(std::shared_ptr<media::MediaPlayerFactory> factory) {
  givenFactory_ = std::move(factory);
  // factory_ only borrows from givenFactory_, so the two must be set together. A null argument
  // makes factory() throw again.
  factory_ = givenFactory_.get();
}

media::MediaPlayerFactory& VideoPreloadService::factory() {
  if (!factory_) {
    throw media::MediaError(media::MediaError::Kind::EngineUnavailable, "No media player factory was given");
  }
  return *factory_;
}

void VideoPreloadService::updateFeed(std::shared_ptr<Feed> feed, int index) {
  feed_ = std::move(feed);
  preload(index);
}

void VideoPreloadService::preload(int index) {
  if (!feed_ || feed_->empty()) return;
  const std::int64_t last = static_cast<std::int64_t>(feed_->size()) - 1;
  // The sums are done in 64 bits, so an extreme index cannot overflow. With 5 videos, index 0
  // gives 0 to 1, index 4 gives 3 to 4, and an index of 9 gives just the last video, 4.
  const std::int64_t from = std::clamp<std::int64_t>(std::int64_t{index} - 1, 0, last);
  const std::int64_t to = std::clamp<std::int64_t>(std::int64_t{index} + 1, 0, last);

  // Copied first: code run by a new player cannot change the window midway.
  struct Wanted {
    std::int64_t position;
    std::string videoId;
    std::string url;
  };
  std::vector<Wanted> window;
  for (std::int64_t p = from; p <= to; ++p) {
    const app::VideoModel& video = (*feed_)[static_cast<std::size_t>(p)];
    window.push_back(Wanted{p, video.id(), video.url()});
  }

  // Players that left the window go before the newcomers are made, so no
  // more than three engines run at any moment. Only the service's reference
  // goes: a page still showing the player keeps it, and it is destroyed when
  // that page lets go.
  std::vector<Cached> kept;
  std::vector<Cached> evicted;
  for (Cached& cached : players_) {
    const bool inWindow =
        std::any_of(window.begin(), window.end(), [&](const Wanted& w) { return w.videoId == cached.videoId; });
    (inWindow ? kept : evicted).push_back(std::move(cached));
  }
  players_ = std::move(kept);
  for (Cached& cached : evicted) {
    // The prefetch coroutine holds its own reference to the player, so its task is dropped too; an
    // open still pending would otherwise keep the engine alive.
    cached.opening = async::Task<void>();
    cached.player.reset();
    log::info("🗑️ Disposed cached player for video: " + cached.videoId);
  }

  for (Wanted& wanted : window) {
    // players_ grows during this loop, so a video listed twice inside the window still gets one
    // player.
    const bool cached =
        std::any_of(players_.begin(), players_.end(), [&](const Cached& c) { return c.videoId == wanted.videoId; });
    if (cached) continue;
    std::shared_ptr<media::MediaPlayer> player;
    try {
      player = factory().create();
    } catch (const std::exception& error) {
      log::warning("Erro ao fazer prefetch do vídeo " + wanted.videoId + ": " + error.what());
      // One failure does not stop the other neighbours. Nothing was cached for this video, so the
      // next preload whose window covers it tries again.
      continue;
    }
    std::string source = api_->getOptimizedVideoUrl(wanted.url);
    // Logged before the open starts, so a failure that is known at once
    // still comes after it.
    log::info("🔄 Prefetching video: " + wanted.videoId + " at index " + std::to_string(wanted.position));
    // The player is copied into the coroutine here and moved into the cache only on the next line,
    // so the order of the two matters.
    async::Task<void> opening = prefetch(player, wanted.videoId, std::move(source));
    players_.push_back(Cached{wanted.videoId, std::move(player), std::move(opening)});
  }
}

async::Task<void> VideoPreloadService::prefetch(std::shared_ptr<media::MediaPlayer> player, std::string videoId,
                                                std::string source) {
  try {
    co_await player->open(std::move(source), false);
  } catch (const std::exception& error) {
    // The failure ends here and the player stays cached, so getPlayer still returns it.
    log::warning("Erro ao fazer prefetch do vídeo " + videoId + ": " + error.what());
  }
}

std::shared_ptr<media::MediaPlayer> VideoPreloadService::getPlayer(const std::string& videoId) {
  for (const Cached& cached : players_) {
    if (cached.videoId == videoId) {
      log::info("⚡ Usando player pré-carregado para: " + videoId);
      return cached.player;
    }
  }
  log::info("⚠️ Criando player para: " + videoId);
  return factory().create();
}

std::shared_ptr<media::MediaPlayer> VideoPreloadService::createAudioPlayer() {
  return factory().create(media::MediaPlayerFactory::Kind::AudioOnly);
}

std::shared_ptr<media::MediaPlayer> VideoPreloadService::createVideoPlayer() {
  return factory().create(media::MediaPlayerFactory::Kind::Video);
}

void VideoPreloadService::savePosition(const std::string& videoId, Milliseconds position, bool completed) {
  if (completed || position < kShortestSavedPosition) {
    // Erasing makes the next viewing start from zero. A video left at 999 ms is forgotten, one
    // left at 1000 ms is kept, and a completed one is forgotten wherever it stood.
    savedPositions_.erase(videoId);
  } else {
    savedPositions_[videoId] = position;
  }
}

VideoPreloadService::Milliseconds VideoPreloadService::getSavedPosition(const std::string& videoId) const {
  auto it = savedPositions_.find(videoId);
  return it == savedPositions_.end() ? Milliseconds(0) : it->second;
}

void VideoPreloadService::disposeAll() {
  // The players are moved out first, so code that runs while they are released finds the cache
  // already empty.
  std::vector<Cached> released = std::move(players_);
  players_.clear();
  if (feed_) {
    // The list is shared, so clearing it empties it for its other holders as well, not just for
    // the service.
    feed_->clear();
    feed_.reset();
  }
  for (Cached& cached : released) {
    cached.opening = async::Task<void>();
    cached.player.reset();
  }
}

std::vector<std::string> VideoPreloadService::cachedVideoIds() const {
  std::vector<std::string> ids;
  for (const Cached& cached : players_) ids.push_back(cached.videoId);
  return ids;
}

}  // namespace quorlen::services
