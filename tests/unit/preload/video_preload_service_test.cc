/*
 * Checks the preloading of feed videos with fake players. updateFeed sets the list and opens a
 * window of the current page and its neighbours, preload moves that window, getPlayer hands out a
 * cached player or a new one, and disposeAll closes the feed. The factory's weak references show
 * when players are really destroyed, and the captured log shows the order of drops and openings. A
 * player is shared between the service and a page, so leaving the window must not end one that a
 * page still holds.
 */
#include "app/feed/video_preload_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/services/api_service.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/media_error.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using media::FakeMediaPlayer;
using Ids = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Makes fake players and keeps only weak references to them, so a test sees
// when a player is really destroyed and how many exist at the worst moment.
class CountingPlayerFactory final : public media::MediaPlayerFactory {
 public:
  std::shared_ptr<media::MediaPlayer> create(Kind) override {
    auto player = std::make_shared<FakeMediaPlayer>();
    // The flag is copied into each player as it is made, so a test has to set holdOpens before the
    // service creates players.
    player->holdOpens(holdOpens);
    made_.push_back(player);
    // Measured with the new player already counted, so a replacement made before the old player is
    // gone shows up as a fourth.
    peak_ = std::max(peak_, live());
    return player;
  }

  int live() const {
    // An expired weak reference means that the last owner has let go and the player is destroyed.
    return static_cast<int>(std::count_if(made_.begin(), made_.end(), [](const auto& p) { return !p.expired(); }));
  }
  int peak() const { return peak_; }
  size_t made() const { return made_.size(); }
  // Null if the newest player is already destroyed; at least one must have been made. The result
  // is an owning reference, so holding it keeps the player alive and counted.
  std::shared_ptr<FakeMediaPlayer> last() const { return made_.back().lock(); }

  // When set, an open stays pending until the test calls finishOpen or failOpen.
  bool holdOpens = false;

 private:
  std::vector<std::weak_ptr<FakeMediaPlayer>> made_;
  int peak_ = 0;
};

std::string urlOf(const std::string& id) { return "https://cdn.example/videos/" + id + ".mp4"; }

app::VideoModel video(std::string id, std::string url) {
  app::VideoModel::Fields fields;
  fields.id = std::move(id);
  fields.url = std::move(url);
  return app::VideoModel(std::move(fields));
}

// Videos "v0", "v1", …
std::shared_ptr<VideoPreloadService::Feed> feedOf(int length) {
  auto feed = std::make_shared<VideoPreloadService::Feed>();
  for (int i = 0; i < length; ++i) feed->push_back(video("v" + std::to_string(i), urlOf("v" + std::to_string(i))));
  return feed;
}

// The service's own lines, from the n-th captured line on.
Lines serviceLines(const test::LogCapture& logs, size_t from = 0) {
  static const std::vector<std::string> kStarts = {"🔄", "🗑️", "⚡", "⚠️", "Erro ao fazer prefetch"};
  Lines out;
  Lines all = logs.lines();
  for (size_t i = from; i < all.size(); ++i) {
    if (std::any_of(kStarts.begin(), kStarts.end(), [&](const auto& s) { return all[i].starts_with(s); })) {
      out.push_back(all[i]);
    }
  }
  return out;
}

class VideoPreloadServiceTest : public ::testing::Test {
 protected:
  // The player the service keeps for the video (it holds the only other
  // reference, so this does not change what the test observes).
  std::shared_ptr<FakeMediaPlayer> cachedPlayer(const std::string& id) {
    auto player = std::dynamic_pointer_cast<FakeMediaPlayer>(service.getPlayer(id));
    EXPECT_TRUE(player);
    return player;
  }

  test::LogCapture logs;
  CountingPlayerFactory factory;
  ApiService api;
  // Declared last so that it is destroyed first, while the factory, the API service and the log
  // capture still exist.
  VideoPreloadService service{factory, api};
};

// Both ends of the window, index - 1 and index + 1, are clamped into the list instead of being
// dropped. Index 9 of 7 asks for 8 to 10, which becomes 6 to 6, so the last video is kept; index
// -2 likewise gives the first. An empty list gives an empty window.
TEST_F(VideoPreloadServiceTest, WindowCoversThePageAndItsNeighboursClampedToTheList) {
  struct Case {
    int length;
    int index;
    Ids cached;
  };
  const std::vector<Case> cases = {
      {7, 4, {"v3", "v4", "v5"}},
      {1, 0, {"v0"}},
      {7, 0, {"v0", "v1"}},
      {7, 6, {"v5", "v6"}},
      {7, 9, {"v6"}},
      {7, -2, {"v0"}},
      {0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", index " + std::to_string(c.index));
    // A factory and service of its own for each case keep the live count free of players from
    // earlier rows.
    CountingPlayerFactory players;
    VideoPreloadService preloads(players, api);
    preloads.updateFeed(feedOf(c.length), c.index);
    EXPECT_EQ(preloads.cachedVideoIds(), c.cached);
    EXPECT_EQ(players.live(), static_cast<int>(c.cached.size()));
    for (const auto& id : c.cached) {
      auto player = std::dynamic_pointer_cast<FakeMediaPlayer>(preloads.getPlayer(id));
      // Opened paused, and nothing else: preloading never plays.
      EXPECT_EQ(player->calls(), Lines{"open " + urlOf(id) + " play=0"});
      EXPECT_FALSE(player->playing());
    }
  }
}

TEST_F(VideoPreloadServiceTest, SwipingDropsThePageThatLeftAndOpensTheOneThatCame) {
  service.updateFeed(feedOf(7), 4);
  EXPECT_EQ(serviceLines(logs), (Lines{"🔄 Prefetching video: v3 at index 3", "🔄 Prefetching video: v4 at index 4",
                                       "🔄 Prefetching video: v5 at index 5"}));

  size_t mark = logs.lines().size();
  service.preload(5);
  // The drop must come before the opening, so that the number of players does not rise above the
  // window size in between.
  EXPECT_EQ(serviceLines(logs, mark),
            (Lines{"🗑️ Disposed cached player for video: v3", "🔄 Prefetching video: v6 at index 6"}));
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v4", "v5", "v6"}));
  EXPECT_EQ(factory.made(), 4u) << "players that stayed in the window were remade";

  mark = logs.lines().size();
  service.preload(4);
  EXPECT_EQ(serviceLines(logs, mark),
            (Lines{"🗑️ Disposed cached player for video: v6", "🔄 Prefetching video: v3 at index 3"}));
  // Ids are listed in the order they were cached, not in feed order: v3 was opened again last and
  // so comes last.
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v4", "v5", "v3"}));
  // Coming back to v3 makes a fifth player, because a dropped one is destroyed and not kept for
  // reuse.
  EXPECT_EQ(factory.made(), 5u);
}

TEST_F(VideoPreloadServiceTest, NeverMoreThanThreePlayersExistWhileSwipingAndJumping) {
  service.updateFeed(feedOf(7), 0);
  // The steps include swipes both ways, a repeated index, and jumps such as 4 to 0 and 0 to 6,
  // which replace the whole window. At either end of the list the window holds two players instead
  // of three.
  for (int index : {1, 2, 3, 4, 5, 6, 5, 4, 0, 6, 3, 3}) {
    service.preload(index);
    EXPECT_LE(factory.live(), 3) << "at index " << index;
    EXPECT_EQ(factory.live(), static_cast<int>(service.cachedVideoIds().size())) << "at index " << index;
  }
  // live() is read between steps and cannot see an excess inside preload; the peak is recorded at
  // each creation and can.
  EXPECT_EQ(factory.peak(), 3) << "a newcomer was made before the player it replaces was gone";
  service.disposeAll();
  EXPECT_EQ(factory.live(), 0);
}

// For a Cloudinary address the service opens a variant with automatic format and quality inserted
// after the upload part. The other tests use a plain address and see it opened unchanged.
TEST_F(VideoPreloadServiceTest, PrefetchOpensThePlaybackAddress) {
  auto feed = std::make_shared<VideoPreloadService::Feed>();
  feed->push_back(video("clip", "https://res.cloudinary.com/quorlen/video/upload/v1/clip.mp4"));
  service.updateFeed(feed, 0);
  EXPECT_EQ(cachedPlayer("clip")->calls(),
            Lines{"open https://res.cloudinary.com/quorlen/video/upload/f_auto,q_auto/v1/clip.mp4 play=0"});
}

TEST_F(VideoPreloadServiceTest, FailedPrefetchIsOnlyLoggedAndItsPlayerStaysCached) {
  // Covers both ways to fail: v0 has no address and fails at once, even with opens held, while v1
  // stays pending until the test fails it.
  factory.holdOpens = true;
  auto feed = std::make_shared<VideoPreloadService::Feed>();
  feed->push_back(video("v0", ""));
  feed->push_back(video("v1", "https://bucket.example/v1.mp4?X-Amz-Signature=s3cr3t"));
  service.updateFeed(feed, 0);
  // Videos are opened in feed order, so the newest player belongs to v1.
  auto late = factory.last();
  late->failOpen("connection refused");

  Lines lines = serviceLines(logs);
  // The lines are indexed up to 3 below, so a shorter log has to end the test here.
  ASSERT_EQ(lines.size(), 4u) << logs.joined();
  EXPECT_EQ(lines[0], "🔄 Prefetching video: v0 at index 0");
  // This error stands before the prefetch line of v1, so a failing video does not stop the next
  // one from being opened.
  EXPECT_TRUE(lines[1].starts_with("Erro ao fazer prefetch do vídeo v0: ")) << lines[1];
  EXPECT_EQ(lines[2], "🔄 Prefetching video: v1 at index 1");
  EXPECT_TRUE(lines[3].starts_with("Erro ao fazer prefetch do vídeo v1: ")) << lines[3];
  EXPECT_NE(lines[3].find("connection refused"), std::string::npos) << lines[3];
  EXPECT_FALSE(logs.contains("s3cr3t")) << "a presigned address's credentials reached the log";

  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v0", "v1"}));
  // The failed player is still the cached one; no replacement was made for it.
  EXPECT_EQ(cachedPlayer("v1"), late);
  EXPECT_TRUE(late->playlist().empty()) << "the page must see that the source is missing and open it itself";
}

TEST_F(VideoPreloadServiceTest, GetPlayerHandsOutTheCachedPlayerOrAnUncachedNewOne) {
  service.updateFeed(feedOf(7), 4);
  size_t mark = logs.lines().size();
  auto cached = service.getPlayer("v4");
  EXPECT_EQ(serviceLines(logs, mark), Lines{"⚡ Usando player pré-carregado para: v4"});
  EXPECT_EQ(factory.made(), 3u);
  EXPECT_EQ(service.getPlayer("v4"), cached) << "a cached player stays cached";

  mark = logs.lines().size();
  auto fresh = std::dynamic_pointer_cast<FakeMediaPlayer>(service.getPlayer("elsewhere"));
  EXPECT_EQ(serviceLines(logs, mark), Lines{"⚠️ Criando player para: elsewhere"});
  ASSERT_TRUE(fresh);
  // A new player is handed out without an open call, so opening the video is left to the page.
  EXPECT_TRUE(fresh->calls().empty());
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v3", "v4", "v5"}));
  // fresh is still held during this comparison. Were it released first, a new player could be
  // given the same address and look identical. The second player is a temporary and is gone after
  // this statement, so it does not count in the check below.
  EXPECT_NE(service.getPlayer("elsewhere"), fresh) << "an uncached player was kept";

  fresh.reset();
  EXPECT_EQ(factory.live(), 3) << "the page's own player outlived the page";
}

// The page keeps showing a player after it left the window (the pager keeps
// the neighbours of the current page); it must stay whole until the page
// lets go, and then be freed exactly once.
TEST_F(VideoPreloadServiceTest, PlayerLeavingTheWindowStaysWithThePageThatHoldsIt) {
  // Holding the opens means that v3 leaves the window while its prefetch is still pending, the
  // harder of the two cases.
  factory.holdOpens = true;
  service.updateFeed(feedOf(7), 4);
  std::shared_ptr<FakeMediaPlayer> page = cachedPlayer("v3");
  // A weak reference does not keep the player alive, so it can show at the end that the page was
  // its last owner.
  std::weak_ptr<FakeMediaPlayer> watch = page;
  int positions = 0;
  sigc::connection subscription = page->signalPosition().connect([&](auto) { ++positions; });

  service.preload(5);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v4", "v5", "v6"}));
  EXPECT_FALSE(page->disposed());
  EXPECT_EQ(std::count(page->calls().begin(), page->calls().end(), "dispose"), 0);
  // The open now completes after the service has dropped the player; this must neither disturb the
  // page nor be logged as a failed prefetch.
  page->finishOpen();
  test::await(page->play());
  EXPECT_TRUE(page->playing());
  page->emitPosition(2s);
  EXPECT_EQ(positions, 1);
  EXPECT_FALSE(logs.contains("Erro ao fazer prefetch")) << "leaving the window is no failure";

  subscription.disconnect();
  page.reset();
  EXPECT_TRUE(watch.expired());
  // The three that remain are v4, v5 and v6.
  EXPECT_EQ(factory.live(), 3);
}

TEST_F(VideoPreloadServiceTest, PendingPrefetchIsDroppedQuietlyWithItsPlayer) {
  factory.holdOpens = true;
  service.updateFeed(feedOf(7), 4);
  // Moving from 4 to 6 drops v3 and v4, whose opens are still pending and which nobody else holds.
  // Destroying them ends those opens, and that must not be reported as an error.
  service.preload(6);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v5", "v6"}));
  EXPECT_EQ(factory.live(), 2);
  EXPECT_FALSE(logs.contains("Erro ao fazer prefetch"));
}

TEST_F(VideoPreloadServiceTest, PositionsUnderOneSecondOrCompletedAreForgotten) {
  struct Case {
    std::chrono::milliseconds position;
    bool completed;
    std::chrono::milliseconds saved;
  };
  const std::vector<Case> cases = {
      {900ms, false, 0ms}, {1000ms, false, 1000ms}, {42s, false, 42s}, {42s, true, 0ms}, {-5ms, false, 0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.position.count()) + " ms, completed " + std::to_string(c.completed));
    // A valid position is stored first, so a forgotten case proves that the old entry was removed
    // and not merely that nothing was added.
    service.savePosition("v1", 30s, false);
    service.savePosition("v1", c.position, c.completed);
    EXPECT_EQ(service.getSavedPosition("v1"), c.saved);
    // The map itself is checked too, because getSavedPosition gives 0 both for a missing entry and
    // for a stored zero. Exactly 1000 ms is still kept.
    EXPECT_EQ(service.savedPositions().count("v1"), c.saved > 0ms ? 1u : 0u);
  }
  EXPECT_EQ(service.getSavedPosition("never-seen"), 0ms);
}

TEST_F(VideoPreloadServiceTest, ClosingTheFeedReleasesPlayersButKeepsPositionsForTheNextOpening) {
  auto feed = feedOf(7);
  service.updateFeed(feed, 4);
  std::shared_ptr<media::MediaPlayer> page = service.getPlayer("v4");
  service.savePosition("v4", 42s, false);

  service.disposeAll();
  EXPECT_TRUE(service.cachedVideoIds().empty());
  // The service works on the caller's own list, not on a copy, so closing the feed empties the
  // list for every holder.
  EXPECT_TRUE(feed->empty()) << "the feed's own list was not emptied";
  EXPECT_EQ(factory.live(), 1) << "only the page's player may be left";
  EXPECT_FALSE(page->disposed());
  page.reset();
  EXPECT_EQ(factory.live(), 0);

  // Without a new updateFeed there is nothing left to preload, so the call has no effect.
  service.preload(4);
  EXPECT_TRUE(service.cachedVideoIds().empty()) << "the closed feed's list was still used";
  service.updateFeed(feedOf(7), 4);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v3", "v4", "v5"}));
  // Saved positions survive both the closing and the next updateFeed; only players and list belong
  // to one opening.
  EXPECT_EQ(service.getSavedPosition("v4"), 42s);
}

TEST_F(VideoPreloadServiceTest, PagesAppendedToTheFeedAreSeenByTheNextPreload) {
  auto feed = feedOf(3);
  service.updateFeed(feed, 2);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v1", "v2"}));
  // The list is shared by pointer, so a video added here is visible to the service without another
  // updateFeed.
  feed->push_back(video("v3", urlOf("v3")));
  service.preload(3);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v2", "v3"}));
}

// As the service locator builds it: no factory until one is given.
TEST(VideoPreloadServiceWithoutFactory, PrefetchFailsClearlyUntilAFactoryIsGiven) {
  test::LogCapture logs;
  VideoPreloadService service;
  service.updateFeed(feedOf(2), 0);
  // Each video of the window fails on its own, before its usual prefetch line is logged.
  EXPECT_EQ(serviceLines(logs), (Lines{"Erro ao fazer prefetch do vídeo v0: No media player factory was given",
                                       "Erro ao fazer prefetch do vídeo v1: No media player factory was given"}));
  // Nothing is cached for a video whose player could not be made, so a later preload tries it
  // again.
  EXPECT_TRUE(service.cachedVideoIds().empty());
  try {
    // Prefetching merely logs the missing factory, but here the caller needs a player, so the
    // error is thrown.
    service.getPlayer("v0");
    ADD_FAILURE() << "a player came from nowhere";
  } catch (const media::MediaError& error) {
    EXPECT_EQ(error.kind(), media::MediaError::Kind::EngineUnavailable);
  }

  auto factory = std::make_shared<CountingPlayerFactory>();
  service.setPlayerFactory(factory);
  // The list given to the first updateFeed is still in place, so preload alone fills the window
  // once a factory exists.
  service.preload(0);
  EXPECT_EQ(service.cachedVideoIds(), (Ids{"v0", "v1"}));
  EXPECT_EQ(factory->live(), 2);
}

}  // namespace
}  // namespace quorlen::services
