#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/models/video_model.h"
#include "platform/async/task.h"
#include "platform/media/media_player.h"
#include "platform/media/media_player_factory.h"

namespace quorlen::services {

class ApiService;

// Keeps the players of the feed's current page and its two neighbours opened
// and paused, so a swipe shows the next video without a new load, and
// remembers where each video was left for the whole run. Built once by the
// service locator, empty; lives across openings of the feed.
//
// Players are shared: the service holds one reference to each cached player,
// a page holds another. Leaving the window only drops the service's
// reference, so a page that still shows the player keeps it; the engine goes
// when the last holder lets go. Pages therefore never dispose a player they
// got from here, cached or not: they release their subscriptions and surface,
// then their reference.
//
// Used from the UI loop only.
class VideoPreloadService {
 public:
  using Milliseconds = media::MediaPlayer::Milliseconds;
  using Feed = std::vector<app::VideoModel>;

  // Players come from the factory given to setPlayerFactory(); addresses are
  // rewritten by an ApiService of its own (the rewrite reads only the
  // program's settings).
  VideoPreloadService();
  // Both must outlive the service.
  VideoPreloadService(media::MediaPlayerFactory& factory, const ApiService& api);
  ~VideoPreloadService();
  VideoPreloadService(const VideoPreloadService&) = delete;
  VideoPreloadService& operator=(const VideoPreloadService&) = delete;

  // The factory of the players made from now on (the launcher's media
  // plugin); cached players stay. While a service built without arguments
  // has none, prefetching logs its failure and getPlayer() throws
  // MediaError(EngineUnavailable).
  void setPlayerFactory(std::shared_ptr<media::MediaPlayerFactory> factory);

  // Keeps the feed's own list (not a copy: pages the feed appends later are
  // seen by the next preload), then preloads around `index`.
  void updateFeed(std::shared_ptr<Feed> feed, int index);
  // Moves the window to index - 1 … index + 1, both ends clamped to the
  // list; opens the newcomers paused and drops the players that left.
  void preload(int index);

  // The cached player for the video, which stays cached; otherwise a new
  // player that the service does not keep. Throws MediaError
  // (EngineUnavailable) when no player can be made.
  std::shared_ptr<media::MediaPlayer> getPlayer(const std::string& videoId);
  // A new audio-only player that the service does not keep (a page's second
  // audio track). Throws like getPlayer().
  std::shared_ptr<media::MediaPlayer> createAudioPlayer();
  // A new video player that the service does not keep (previews of local
  // files). Throws like getPlayer().
  std::shared_ptr<media::MediaPlayer> createVideoPlayer();

  // Forgets the video's position when it was completed or left under one
  // second, else remembers it.
  void savePosition(const std::string& videoId, Milliseconds position, bool completed);
  // Zero when none is remembered.
  Milliseconds getSavedPosition(const std::string& videoId) const;
  const std::map<std::string, Milliseconds>& savedPositions() const { return savedPositions_; }

  // Drops every cached player and empties the feed's list; the saved
  // positions stay for the next opening of the feed.
  void disposeAll();

  // Ids of the cached players, in the order they were cached.
  std::vector<std::string> cachedVideoIds() const;

 private:
  // Members go in reverse: a pending prefetch stops waiting before the
  // service lets go of its player.
  struct Cached {
    std::string videoId;
    std::shared_ptr<media::MediaPlayer> player;
    async::Task<void> opening;
  };

  media::MediaPlayerFactory& factory();
  static async::Task<void> prefetch(std::shared_ptr<media::MediaPlayer> player, std::string videoId,
                                    std::string source);

  std::unique_ptr<ApiService> ownApi_;
  const ApiService* api_;
  media::MediaPlayerFactory* factory_ = nullptr;
  std::shared_ptr<media::MediaPlayerFactory> givenFactory_;

  std::vector<Cached> players_;
  std::map<std::string, Milliseconds> savedPositions_;
  std::shared_ptr<Feed> feed_;
};

}  // namespace quorlen::services
