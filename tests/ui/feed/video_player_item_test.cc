/*
 * Drives a VideoPlayerItem page with fake media players, a hand-moved clock and a fake backend,
 * then compares the engine commands, log lines, widgets and telemetry posts that result. A test
 * builds its parameters, hands them to show() and pumps the main loop until the page settles,
 * because opening a video is asynchronous. The page gets its player through the shared
 * VideoPreloadService, so a test that has to catch an open halfway puts its own factory into that
 * service before show(). Such a test then steers the player through the pointer its factory kept.
 * Destroying the page is item.reset(), which several tests do while an engine is still alive.
 */
#include "app/feed/video_player_item.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/feed/video_preload_service.h"
#include "platform/media/media_error.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// Asks the registered ApiService for the address, so the expected open command follows the
// service's own rule instead of a literal copied into the test.
std::string optimized(const VideoModel& video) {
  return sl().get<services::ApiService>()->getOptimizedVideoUrl(video.url());
}

class VideoPlayerItemTest : public PlayerItemTest {};

TEST_F(VideoPlayerItemTest, StartPositionAndPreloadedPlayers) {
  // savedMs is stored before the page opens, and 0 stores nothing. startAtSeconds is the caller's
  // request. seekMs is compared only when seekExpected is true.
  struct Case {
    std::string id;
    bool preloaded;
    std::int64_t savedMs;
    std::optional<int> startAtSeconds;
    bool active;
    bool seekExpected;
    std::int64_t seekMs;
  };
  // A positive request beats the saved position: pre-40 has 40000 ms saved but asks for 10 s, so
  // it seeks to 10000. A request of 0 counts as none: new-40-0 still seeks to the saved 40000.
  // With nothing saved and no positive request, as in new-0, no seek is sent.
  const Case cases[] = {
      {"pre-0", true, 0, std::nullopt, true, false, 0},
      {"pre-40", true, 40000, 10, true, true, 10000},
      {"new-40", false, 40000, std::nullopt, true, true, 40000},
      {"new-40-0", false, 40000, 0, false, true, 40000},
      {"new-0", false, 0, 0, true, false, 0},
  };
  auto preload = sl().get<services::VideoPreloadService>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The id is also the key of the saved position, so a position stored by one case cannot leak
    // into the next.
    const VideoModel v = video({{"public_id", c.id}});
    if (c.savedMs > 0) preload->savePosition(c.id, std::chrono::milliseconds(c.savedMs), false);
    std::shared_ptr<media::FakeMediaPlayer> cached;
    if (c.preloaded) {
      // A feed of one video with index 0 makes the service create and open a player for it before
      // any page exists.
      preload->updateFeed(std::make_shared<services::VideoPreloadService::Feed>(services::VideoPreloadService::Feed{v}),
                          0);
      ASSERT_FALSE(players->created().empty());
      cached = players->created().back();
      // The preload's own commands must all be in before they are cleared. Otherwise a late one
      // would be mixed with the page's commands, which are compared as an exact list.
      ASSERT_TRUE(test::pumpUntil([&] { return !cached->playlist().empty() && !cached->openPending(); }));
      cached->clearCalls();
    }
    auto p = params(v, c.active);
    p.startAtSeconds = c.startAtSeconds;
    VideoPlayerItem& page = show(std::move(p));
    ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); })) << logs.joined();
    Calls expected;
    if (c.preloaded) {
      // The page has to adopt the very player that was preloaded, so no open is expected, just a
      // play when the page is active.
      EXPECT_EQ(page.player().get(), cached.get());
      if (c.active) expected.push_back("play");
    } else {
      // A new player gets its playing state as part of the open, so no separate play follows. For
      // new-40 the full list is open with play=1, seek 40000, mode repeat.
      expected.push_back("open " + optimized(v) + " play=" + (c.active ? "1" : "0"));
    }
    if (c.seekExpected) expected.push_back("seek " + std::to_string(c.seekMs));
    expected.push_back("mode repeat");
    EXPECT_EQ(player().calls(), expected);
    EXPECT_EQ(player().playing(), c.active);
    // The inactive case was opened with play=0, so this update is what starts playback.
    if (!c.active) {
      page.update(v, true);
      EXPECT_TRUE(player().playing()) << "an inactive page plays on activation";
    }
    // The page is released first, so that it does not hold a player while the service disposes of
    // them.
    item.reset();
    preload->disposeAll();
  }
}

TEST_F(VideoPlayerItemTest, FailedOpenRetriesOnceWithTheRawAddressThenShowsTheError) {
  // Every open of the page's player fails.
  struct HoldingFactory final : media::MediaPlayerFactory {
    std::shared_ptr<media::MediaPlayer> create(Kind) override {
      auto player = std::make_shared<media::FakeMediaPlayer>();
      // A held open stays pending until the test calls failOpen() or finishOpen(), which lets the
      // test choose the moment of each outcome.
      player->holdOpens(true);
      made.push_back(player);
      return player;
    }
    std::vector<std::shared_ptr<media::FakeMediaPlayer>> made;
  };
  auto holding = std::make_shared<HoldingFactory>();
  sl().get<services::VideoPreloadService>()->setPlayerFactory(holding);
  VideoPlayerItem& failing = show(params(video({{"public_id", "vid-2"}})));
  // The retry below goes to this same engine, so one player is all the page needs for both
  // attempts.
  ASSERT_EQ(holding->made.size(), 1u);
  media::FakeMediaPlayer& engine = *holding->made.front();
  ASSERT_TRUE(engine.openPending());
  engine.failOpen("codec missing");
  // The failed open is no longer pending, so a pending one here is the second attempt, this time
  // with the raw address.
  ASSERT_TRUE(test::pumpUntil([&] { return engine.openPending(); })) << logs.joined();
  EXPECT_EQ(countLogged("❌ Erro ao inicializar player principal: "), 1u);
  EXPECT_EQ(countLogged(". Tentando URL original..."), 1u);
  engine.failOpen("still missing");
  ASSERT_TRUE(test::pumpUntil([&] { return failing.errorMessage().has_value(); }));
  EXPECT_TRUE(failing.hasError());
  EXPECT_EQ(failing.get_visible_child(), &failing.errorView());
  // The label's text is a Glib::ustring, which counts characters and not bytes. The prefix has 26
  // characters, with the accented letter counted as one although it takes two bytes in UTF-8.
  EXPECT_EQ(failing.errorLabel().get_text().substr(0, 26), "Erro ao reproduzir vídeo: ");
  EXPECT_NE(std::string(failing.errorLabel().get_text()).find("still missing"), std::string::npos);
  size_t opens = 0;
  // rfind() with position 0 can match only at the start, which makes it a prefix test, and its
  // result is added as 0 or 1. A total of two means the first attempt and one retry, with no
  // third.
  for (const auto& call : engine.calls()) opens += call.rfind("open ", 0) == 0;
  EXPECT_EQ(opens, 2u);
  EXPECT_FALSE(failing.isInitialized());
}

TEST_F(VideoPlayerItemTest, EngineThatCannotStartShowsTheError) {
  // The exception leaves create() itself, so the page is left without a player and player() has to
  // be null. The label shows the exception's message after the usual prefix.
  struct Broken final : media::MediaPlayerFactory {
    std::shared_ptr<media::MediaPlayer> create(Kind) override {
      throw media::MediaError(media::MediaError::Kind::EngineUnavailable, "the media engine could not start");
    }
  };
  sl().get<services::VideoPreloadService>()->setPlayerFactory(std::make_shared<Broken>());
  VideoPlayerItem& page = show(params(video()));
  ASSERT_TRUE(test::pumpUntil([&] { return page.hasError(); }));
  EXPECT_EQ(page.errorLabel().get_text(), "Erro ao reproduzir vídeo: the media engine could not start");
  EXPECT_EQ(page.player(), nullptr);
}

TEST_F(VideoPlayerItemTest, PageDestroyedWhileItsOpenIsHeldLeavesNothingBehind) {
  auto preload = sl().get<services::VideoPreloadService>();
  const VideoModel v = video();
  VideoPlayerItem& page = show(params(v));
  (void)page;
  // Keep the player alive past the page, as the preload service would.
  std::shared_ptr<media::MediaPlayer> kept = item->player();
  // The kept pointer still owns the player, so the events sent below would reach any handler the
  // page had left connected.
  item.reset();
  // The page hands out the general player interface; the emit functions belong to the fake.
  auto* fake = dynamic_cast<media::FakeMediaPlayer*>(kept.get());
  ASSERT_NE(fake, nullptr);
  // Commands sent up to the destruction are allowed and form the baseline. The four events below
  // must add none.
  const size_t before = fake->calls().size();
  fake->emitPlaying(true);
  fake->emitPosition(5s);
  fake->emitError("late failure");
  fake->emitCompleted(true);
  // Runs queued main-loop work as well, since a leftover handler could act later than the event
  // itself.
  test::pumpPending();
  EXPECT_EQ(fake->calls().size(), before) << "nobody drives the player any more";
  EXPECT_EQ(countLogged("late failure"), 0u);
  EXPECT_FALSE(fake->disposed()) << "the page never disposes a player";
}

TEST_F(VideoPlayerItemTest, PageDestroyedWhileOpeningStopsWithoutASound) {
  struct HoldingFactory final : media::MediaPlayerFactory {
    std::shared_ptr<media::MediaPlayer> create(Kind) override {
      player = std::make_shared<media::FakeMediaPlayer>();
      player->holdOpens(true);
      return player;
    }
    std::shared_ptr<media::FakeMediaPlayer> player;
  };
  auto holding = std::make_shared<HoldingFactory>();
  sl().get<services::VideoPreloadService>()->setPlayerFactory(holding);
  show(params(video()));
  std::shared_ptr<media::FakeMediaPlayer> kept = holding->player;
  ASSERT_TRUE(kept->openPending());
  // The page goes while its open is pending, and the open then succeeds with nobody waiting for
  // it.
  item.reset();
  kept->finishOpen();
  test::pumpPending();
  // What is left of the opening may still pause the engine, but a play, seek or mode command would
  // mean it carried on without its page.
  for (const auto& call : kept->calls()) {
    EXPECT_TRUE(call.rfind("open ", 0) == 0 || call == "pause") << call;
  }
  EXPECT_EQ(countLogged("Erro"), 0u) << logs.joined();
}

TEST_F(VideoPlayerItemTest, IntroRunsFiveFullSecondsPerActivationUntilItEnds) {
  auto p = params(video());
  p.playIntro = true;
  VideoPlayerItem& page = show(std::move(p));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  // The label shows the cleaned title, while the log line checked below keeps the raw one with its
  // prefix and separators.
  EXPECT_EQ(page.introLabel().get_text(), "Segurança No Trabalho");
  EXPECT_TRUE(page.introCover().get_visible());
  // The video is opened behind the cover with play=0, so it is ready when the intro ends but
  // silent until then.
  EXPECT_EQ(player().calls().front(), "open " + optimized(page.video()) + " play=0");
  EXPECT_EQ(countLogged("🎬 Iniciando Intro de 5s para o vídeo: videos/video_segurança-no_trabalho"), 1u);

  // Three seconds of the intro pass before the page turns inactive. The ten seconds after that do
  // not count, and activation starts again from zero, so the first three are not credited either.
  clock.advance(3s);
  page.update(page.video(), false);
  clock.advance(10s);
  EXPECT_TRUE(page.showIntro());
  EXPECT_EQ(page.introOpacity(), 1.0);
  page.update(page.video(), true);
  player().clearCalls();
  clock.advance(4999ms);
  EXPECT_TRUE(page.showIntro());
  EXPECT_EQ(page.introOpacity(), 1.0);
  EXPECT_TRUE(player().calls().empty()) << "the intro holds playback";
  // This completes 5000 ms since the activation and starts the fade. The fade is partial after 250
  // ms and over after 500 ms, so play comes 5500 ms after the activation.
  clock.advance(1ms);
  EXPECT_EQ(countLogged("🎬 Fim dos 5s, iniciando fade-out..."), 1u);
  clock.advance(250ms);
  // Strict bounds check that the fade is under way without tying the test to its exact curve.
  EXPECT_GT(page.introOpacity(), 0.0);
  EXPECT_LT(page.introOpacity(), 1.0);
  EXPECT_TRUE(page.introCover().get_visible());
  clock.advance(250ms);
  EXPECT_FALSE(page.showIntro());
  EXPECT_FALSE(page.introCover().get_visible());
  EXPECT_EQ(countLogged("🎬 Intro concluída. Iniciando vídeo."), 1u);
  EXPECT_EQ(player().calls(), (Calls{"play"}));

  page.update(page.video(), false);
  player().clearCalls();
  page.update(page.video(), true);
  EXPECT_EQ(player().calls(), (Calls{"play"})) << "after the intro, activation plays at once";
  // One start came from show() and one from the activation during the intro. The last activation
  // adds none, because the intro had already ended.
  EXPECT_EQ(countLogged("🎬 Iniciando Intro de 5s"), 2u);
}

TEST_F(VideoPlayerItemTest, CleanTitle) {
  // VIDEO_Onboarding__NR-12_1234567890 loses its prefix, whatever its case, and its ten-digit
  // tail. Runs of separators become one space, and each word gets a capital followed by small
  // letters, so NR turns into Nr. Nine digits are kept, as in clip_123456789. The accented title
  // needs case changes that work beyond ASCII.
  const std::pair<std::string, std::string> cases[] = {
      {"videos/video_my-first_clip 1234567890123", "My First Clip"},
      {"VIDEO_Onboarding__NR-12_1234567890", "Onboarding Nr 12"},
      {"clip_123456789", "Clip 123456789"},
      {"Videos/intro", "Intro"},
      {"ÉTICA_no trabalho", "Ética No Trabalho"},
      {"   ", ""},
  };
  for (const auto& [title, clean] : cases) EXPECT_EQ(VideoPlayerItem::cleanTitle(title), clean) << title;
}

TEST_F(VideoPlayerItemTest, LockedVideoStaysPaused) {
  const VideoModel locked = video({{"isLocked", true}});
  VideoPlayerItem& page = show(params(locked));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  EXPECT_EQ(player().calls().front(), "open " + optimized(locked) + " play=0");
  EXPECT_TRUE(page.lockCover().get_visible());
  EXPECT_FALSE(player().playing());

  // Playback could start by three routes, tried in turn: activation, a playing event from the
  // engine, and an update while the engine has been told to play.
  page.update(locked, false);
  page.update(locked, true);
  EXPECT_FALSE(player().playing()) << "activation";
  player().emitPlaying(true);
  EXPECT_FALSE(player().playing()) << "a playing event";
  // Starts the engine without going through the page; the task is detached because its result is
  // not needed.
  async::detach(player().play());
  page.update(locked, true);
  EXPECT_FALSE(player().playing()) << "an update";
  EXPECT_EQ(countLogged("player-qoe"), 0u);

  // The cover's button closes the page it is on.
  ASSERT_EQ(shell->navigator().depth(), 2u);
  // The page sits one level above the root, so closing it takes the depth from 2 to 1.
  page.lockBackButton().clicked();
  EXPECT_EQ(shell->navigator().depth(), 1u);
}

TEST_F(VideoPlayerItemTest, LifecyclePauseStopsPlaybackAndResumeDoesNot) {
  VideoPlayerItem& page = show(params(video()));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  ASSERT_TRUE(player().playing());
  lifecycle.set(ui::AppLifecycle::State::Paused);
  EXPECT_FALSE(player().playing());
  EXPECT_EQ(countLogged("📱 App lifecycle paused/inactive/hidden. Pausing video."), 1u);
  // Cleared after the pause, so that an empty list later shows that resuming sent the engine
  // nothing at all.
  player().clearCalls();
  lifecycle.set(ui::AppLifecycle::State::Resumed);
  test::pumpPending();
  EXPECT_FALSE(player().playing());
  EXPECT_TRUE(player().calls().empty());
}

TEST_F(VideoPlayerItemTest, QualityOfExperienceAtFirstFrameAndOnError) {
  struct HoldingFactory final : media::MediaPlayerFactory {
    std::shared_ptr<media::MediaPlayer> create(Kind) override {
      player = std::make_shared<media::FakeMediaPlayer>();
      player->holdOpens(true);
      return player;
    }
    std::shared_ptr<media::FakeMediaPlayer> player;
  };
  auto holding = std::make_shared<HoldingFactory>();
  sl().get<services::VideoPreloadService>()->setPlayerFactory(holding);
  VideoPlayerItem& page = show(params(video()));
  media::FakeMediaPlayer& engine = *holding->player;
  // The reported numbers follow from this timeline. Buffering lasts 200 ms and the open ends 1300
  // ms later, so the first frame comes at 200 + 1300 = 1500 ms, with one rebuffering of 200 ms.
  engine.emitBuffering(true);
  clock.advance(200ms);
  engine.emitBuffering(false);
  clock.advance(1300ms);
  engine.finishOpen();
  ASSERT_TRUE(test::pumpUntil([&] { return posts("/api/telemetry/player-qoe").size() == 1; })) << logs.joined();
  nlohmann::json first = posts("/api/telemetry/player-qoe")[0];
  EXPECT_EQ(first["videoId"], "vid-1");
  EXPECT_EQ(first["ttffMs"], 1500);
  EXPECT_EQ(first["rebufferingCount"], 1);
  EXPECT_EQ(first["rebufferingDurationMs"], 200);
  EXPECT_TRUE(first["codecError"].is_null());

  // Later playing events report nothing more.
  engine.emitPlaying(false);
  engine.emitPlaying(true);
  engine.emitError("decoder died");
  EXPECT_TRUE(page.hasError());
  EXPECT_EQ(page.get_visible_child(), &page.errorView());
  // Unlike a failed open, an error after the first frame shows the video's title. The engine's own
  // text goes to the log and the telemetry.
  EXPECT_EQ(page.errorLabel().get_text(), "Vídeo indisponível: " + page.video().title());
  EXPECT_EQ(countLogged("❌ Erro no player [vid-1]: decoder died"), 1u);
  // Waiting for exactly two posts also shows that the pause and replay above did not send one.
  ASSERT_TRUE(test::pumpUntil([&] { return posts("/api/telemetry/player-qoe").size() == 2; }));
  nlohmann::json second = posts("/api/telemetry/player-qoe")[1];
  EXPECT_EQ(second["ttffMs"], -1);
  EXPECT_EQ(second["codecError"], "decoder died");

  // Position zero does not show that playback has recovered, so the error view stays. A position
  // of 400 ms does, and takes it away.
  engine.emitPosition(0ms);
  EXPECT_TRUE(page.hasError());
  engine.emitPosition(400ms);
  EXPECT_FALSE(page.hasError());
  EXPECT_NE(page.get_visible_child(), &page.errorView());
}

TEST_F(VideoPlayerItemTest, ProofOfAttentionCallingOrder) {
  const VideoModel v = video({{"requiresPoa", true}});
  VideoPlayerItem& page = show(params(v));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  // At 50 s there is just a position check. The 80 s position and the completion event together
  // bring one more check and two verifications. The 81 s position arrives while the page is
  // inactive and adds nothing. The new activation starts over and generates checkpoints for 100 s
  // again, without a second duration event.
  player().emitDuration(100s);
  player().emitPosition(50s);
  player().emitPosition(80s);
  player().emitCompleted(true);
  page.update(v, false);
  player().emitPosition(81s);
  page.update(v, true);
  const Calls expected = {"initializeVideoPoa vid-1", "generateCheckpoints 100",    "checkPosition 50",
                          "checkPosition 80",         "verifyCompletionAndCertify", "verifyCompletionAndCertify",
                          "initializeVideoPoa vid-1", "generateCheckpoints 100"};
  EXPECT_EQ(poa->calls, expected);
}

TEST_F(VideoPlayerItemTest, OfflineWithoutAStoredCopyOpensNothing) {
  // Set before show(), so that the page is already offline when it decides whether to open the
  // video.
  connectivity->set(services::ConnectivityResult::None);
  VideoPlayerItem& page = show(params(video()));
  ASSERT_TRUE(test::pumpUntil([&] { return page.hasError(); }));
  EXPECT_EQ(page.errorLabel().get_text(), "Dispositivo offline. Este vídeo não foi baixado para visualização offline.");
  EXPECT_EQ(countLogged("📴 OFFLINE: Vídeo não baixado."), 1u);
  EXPECT_TRUE(player().calls().empty());
}

}  // namespace
}  // namespace quorlen::app
