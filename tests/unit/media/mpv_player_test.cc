#include "platform/media/mpv_player.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/media/core_admission.h"
#include "platform/media/core_reaper.h"
#include "platform/media/media_error.h"
#include "platform/media/mpv_core.h"
#include "platform/media/testing/clip_encoder.h"
#include "platform/media/testing/held_shutdowns.h"
#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Every stream event, and whether any arrived off the main thread.
class Recorder {
 public:
  explicit Recorder(MediaPlayer& player) : mainThread_(std::this_thread::get_id()) {
    connections_.push_back(player.signalPosition().connect([this](Ms v) {
      note();
      positions.push_back(v);
    }));
    connections_.push_back(player.signalDuration().connect([this](Ms v) {
      note();
      durations.push_back(v);
    }));
    connections_.push_back(player.signalPlaying().connect([this](bool v) {
      note();
      playing.push_back(v);
    }));
    connections_.push_back(player.signalBuffering().connect([this](bool v) {
      note();
      buffering.push_back(v);
    }));
    connections_.push_back(player.signalCompleted().connect([this](bool v) {
      note();
      completed.push_back(v);
    }));
    connections_.push_back(player.signalError().connect([this](const std::string& v) {
      note();
      errors.push_back(v);
    }));
  }
  ~Recorder() {
    for (auto& c : connections_) c.disconnect();
  }
  size_t events() const {
    return positions.size() + durations.size() + playing.size() + buffering.size() + completed.size() + errors.size();
  }

  std::vector<Ms> positions;
  std::vector<Ms> durations;
  std::vector<bool> playing;
  std::vector<bool> buffering;
  std::vector<bool> completed;
  std::vector<std::string> errors;
  bool offMainThread = false;

 private:
  void note() { offMainThread = offMainThread || std::this_thread::get_id() != mainThread_; }
  std::thread::id mainThread_;
  std::vector<sigc::connection> connections_;
};

class MpvPlayerTest : public ::testing::Test {
 protected:
  static std::filesystem::path clip(ClipEncoder::Options options = {}) {
    return ClipEncoder::cached(test::buildDir() / "test-media", options);
  }
  static std::shared_ptr<MpvPlayer> makePlayer(bool audioOnly = false) {
    PlayerSettings settings;
    settings.videoOutput = "null";
    settings.audioOutput = "null";
    return MpvPlayer::create(settings, audioOnly);
  }
  static MediaError::Kind failureOf(async::Task<void>& task) {
    try {
      test::await(task);
    } catch (const MediaError& error) {
      return error.kind();
    }
    ADD_FAILURE() << "the task did not fail";
    return MediaError::Kind::CommandFailed;
  }
  static MediaError::Kind failureOf(async::Task<void>&& task) { return failureOf(task); }

  void TearDown() override {
    CoreReaper::waitIdle();
    EXPECT_EQ(MpvCore::liveCount(), 0) << "an engine core outlived its players";
  }
};

TEST_F(MpvPlayerTest, OpenedPausedHoldsUntilPlayThenReportsProgressOnTheMainLoop) {
  auto player = makePlayer();
  Recorder events(*player);
  test::await(player->openLocalFile(clip(), false));
  EXPECT_EQ(player->playlist(), std::vector<std::string>{clip().string()});
  ASSERT_TRUE(test::pumpUntil([&] { return !player->buffering(); }));
  test::pumpFor(300ms);
  EXPECT_NEAR(player->duration().count(), 12000, 100);
  EXPECT_LE(player->position(), 100ms) << "the position moved while paused";
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(events.playing.empty());
  EXPECT_EQ(events.buffering, (std::vector<bool>{true, false}));

  test::await(player->play());
  ASSERT_TRUE(test::pumpUntil([&] { return player->position() >= 400ms; }));
  EXPECT_EQ(events.playing, std::vector<bool>{true});
  EXPECT_TRUE(std::is_sorted(events.positions.begin(), events.positions.end()));

  test::await(player->pause());
  ASSERT_TRUE(test::pumpUntil([&] { return !player->playing(); }));
  const auto pausedAt = player->position();
  test::pumpFor(200ms);
  EXPECT_LE(player->position() - pausedAt, 50ms);
  EXPECT_EQ(events.playing, (std::vector<bool>{true, false}));
  EXPECT_TRUE(events.completed.empty());
  EXPECT_TRUE(events.errors.empty());
  EXPECT_FALSE(events.offMainThread);
}

TEST_F(MpvPlayerTest, SeekGivesANextPositionAtTheTarget) {
  auto player = makePlayer();
  test::await(player->openLocalFile(clip(), false));
  Recorder events(*player);
  test::await(player->seek(10s));
  ASSERT_TRUE(test::pumpUntil([&] { return !events.positions.empty(); }));
  EXPECT_GE(events.positions.front(), 10s);
  EXPECT_LT(events.positions.front(), 10500ms);
}

TEST_F(MpvPlayerTest, WithoutRepeatTheEndIsReportedOnceAndPlayStartsOver) {
  auto player = makePlayer();
  Recorder events(*player);
  test::await(player->openLocalFile(clip(), false));
  test::await(player->seek(11500ms));
  test::await(player->play());
  ASSERT_TRUE(test::pumpUntil([&] { return !events.completed.empty(); }));
  test::pumpFor(150ms);
  EXPECT_EQ(events.completed, std::vector<bool>{true});
  EXPECT_FALSE(player->playing());
  EXPECT_FALSE(events.offMainThread);

  test::await(player->play());
  ASSERT_TRUE(test::pumpUntil([&] { return player->playing() && !player->completed(); }));
  EXPECT_LT(player->position(), 2s);
}

TEST_F(MpvPlayerTest, WithRepeatTheClipStartsOverWithoutCompleting) {
  auto player = makePlayer();
  Recorder events(*player);
  test::await(player->setPlaylistMode(MediaPlayer::PlaylistMode::Repeat));
  test::await(player->openLocalFile(clip(), false));
  test::await(player->seek(11500ms));
  test::await(player->play());
  bool nearEnd = false;
  ASSERT_TRUE(test::pumpUntil([&] {
    nearEnd = nearEnd || player->position() > 11s;
    return nearEnd && player->position() < 3s && player->position() > 0ms;
  }));
  EXPECT_TRUE(player->playing());
  EXPECT_TRUE(events.completed.empty());
}

TEST_F(MpvPlayerTest, RefusedSourcesFailWithOneErrorEachAndOpenNothing) {
  auto player = makePlayer();
  Recorder events(*player);
  const std::string addresses[] = {"ytdl://https://video.example/x", "file:///etc/passwd", "av://lavfi:testsrc2",
                                   "edl://" + clip().string() + ",0,1"};
  for (const auto& address : addresses) {
    EXPECT_EQ(failureOf(player->open(address, true)), MediaError::Kind::Refused) << address;
  }
  EXPECT_EQ(failureOf(player->openLocalFile("relative/clip.mkv", true)), MediaError::Kind::Refused);
  EXPECT_EQ(failureOf(player->openLocalFile(test::buildDir() / "no-such-clip.mkv", true)),
            MediaError::Kind::LoadFailed);
  EXPECT_TRUE(test::pumpUntil([&] { return events.errors.size() >= 6; }));
  test::pumpPending();
  EXPECT_EQ(events.errors.size(), 6u);
  EXPECT_NE(events.errors[0].find("ytdl"), std::string::npos) << events.errors[0];
  EXPECT_TRUE(player->playlist().empty());
  EXPECT_TRUE(events.buffering.empty());
  EXPECT_FALSE(events.offMainThread);
}

TEST_F(MpvPlayerTest, MissingRemoteSourceGivesOneErrorWithoutItsQuery) {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(
      server, nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
        soup_server_message_set_status(message, 404, nullptr);
      },
      nullptr, nullptr);
  ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  test::LogCapture log;
  {
    auto player = makePlayer();
    Recorder events(*player);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(port) + "/videos/missing.mp4?X-Amz-Signature=s3cr3tvalue";
    auto open = player->open(url, true);
    EXPECT_EQ(failureOf(open), MediaError::Kind::LoadFailed);
    EXPECT_TRUE(test::pumpUntil([&] { return !events.errors.empty(); }));
    test::pumpPending();
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_NE(events.errors[0].find("404"), std::string::npos) << events.errors[0];
    EXPECT_NE(events.errors[0].find("/videos/missing.mp4"), std::string::npos) << events.errors[0];
    EXPECT_TRUE(player->playlist().empty());
    EXPECT_FALSE(player->buffering());
    for (const auto& text : events.errors) EXPECT_EQ(text.find("s3cr3tvalue"), std::string::npos) << text;
  }
  EXPECT_FALSE(log.contains("s3cr3tvalue")) << log.joined();
  // Closes the connection the player may still hold open; a server dropped with
  // a live connection leaks its listener's socket and address.
  soup_server_disconnect(server);
  g_object_unref(server);
}

TEST_F(MpvPlayerTest, LaterOpenSupersedesAnUnfinishedOne) {
  auto player = makePlayer();
  const auto shortClip = clip(ClipEncoder::Options{.duration = 2000ms});
  auto first = player->openLocalFile(clip(), false);
  auto second = player->openLocalFile(shortClip, false);
  EXPECT_EQ(failureOf(first), MediaError::Kind::Superseded);
  test::await(second);
  EXPECT_EQ(player->playlist(), std::vector<std::string>{shortClip.string()});
  ASSERT_TRUE(test::pumpUntil([&] { return player->duration() > 0ms; }));
  EXPECT_NEAR(player->duration().count(), 2000, 100);
}

TEST_F(MpvPlayerTest, SharedPlayerLivesUntilItsLastHolderLetsGo) {
  auto first = makePlayer();
  std::shared_ptr<MediaPlayer> second = first;
  std::weak_ptr<MediaPlayer> watch = first;
  test::await(first->openLocalFile(clip(), false));
  first.reset();
  ASSERT_FALSE(watch.expired());

  // The last holder lets go from inside the player's own notification.
  bool released = false;
  second->signalPosition().connect([&](Ms position) {
    if (position >= 300ms && second) {
      second.reset();
      released = true;
    }
  });
  async::detach(second->play());
  ASSERT_TRUE(test::pumpUntil([&] { return released; }));
  EXPECT_TRUE(watch.expired());
  test::pumpFor(100ms);
}

TEST_F(MpvPlayerTest, DisposeFailsAPendingOpenAndSilencesThePlayer) {
  auto player = makePlayer();
  Recorder events(*player);
  auto open = player->openLocalFile(clip(), true);
  player->dispose();
  EXPECT_EQ(failureOf(open), MediaError::Kind::Disposed);
  const auto seen = events.events();
  test::await(player->play());
  test::await(player->seek(1s));
  test::await(player->setVolume(50));
  EXPECT_EQ(failureOf(player->open("https://cdn.example.com/a.mp4", true)), MediaError::Kind::Disposed);
  test::pumpFor(200ms);
  EXPECT_EQ(events.events(), seen);
  EXPECT_EQ(player->createVideoRenderer(VideoRenderer::Api::Software), nullptr);
}

// Shutdowns lagging behind (a busy machine, a quick swiper): a new player's
// core starts only once at most one core without a player is left, and what
// the player was asked meanwhile happens then, in order. A player let go of
// while it waits never starts a core; one whose engine cannot start then
// fails what it was asked and reports it.
TEST_F(MpvPlayerTest, CoreWaitsForLaggingShutdownsAndThenDoesWhatItWasAsked) {
  PlayerSettings broken;
  broken.videoOutput = "null";
  broken.audioOutput = "null:no-such-option=1";
  std::shared_ptr<MpvPlayer> player;
  std::shared_ptr<MpvPlayer> refused;
  async::Task<void> open;
  async::Task<void> openRefused;
  {
    HeldShutdowns held;
    makePlayer();
    makePlayer();
    ASSERT_EQ(MpvCore::liveCount(), 2);
    CoreAdmission::resetPeak();

    player = makePlayer();
    makePlayer();
    refused = MpvPlayer::create(broken);
    EXPECT_EQ(MpvCore::liveCount(), 2) << "a core started while two were closing";
    open = player->openLocalFile(clip(), false);
    async::detach(player->setPlaylistMode(MediaPlayer::PlaylistMode::Repeat));
    openRefused = refused->openLocalFile(clip(), false);
    EXPECT_TRUE(player->buffering() || test::pumpUntil([&] { return player->buffering(); }));
  }
  Recorder events(*player);
  Recorder refusals(*refused);
  test::await(open);
  ASSERT_TRUE(test::pumpUntil([&] { return !player->buffering(); }));
  EXPECT_NEAR(player->duration().count(), 12000, 100);
  test::await(player->seek(11800ms));
  test::await(player->play());
  ASSERT_TRUE(test::pumpUntil([&] { return !events.positions.empty() && events.positions.back() < 11000ms; }))
      << "the repeat asked for before the core started was lost";
  EXPECT_TRUE(events.completed.empty());
  EXPECT_TRUE(events.errors.empty());

  EXPECT_EQ(failureOf(openRefused), MediaError::Kind::EngineUnavailable);
  ASSERT_TRUE(test::pumpUntil([&] { return !refusals.errors.empty(); }));
  EXPECT_FALSE(refused->buffering());
  CoreReaper::waitIdle();
  EXPECT_EQ(MpvCore::liveCount(), 1) << "the player let go of while waiting started a core";
  EXPECT_EQ(CoreAdmission::peakLiveCount(), 2);
}

// GTK applies the user's locale at start-up; the engine refuses to start
// under any LC_NUMERIC but "C" ("C.utf8" included).
TEST_F(MpvPlayerTest, StartsUnderANonCNumericLocale) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C.utf8"), nullptr);
  auto player = makePlayer();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  test::await(player->openLocalFile(clip(), false));
}

TEST_F(MpvPlayerTest, VolumeIsClampedAndNaNRefused) {
  auto player = makePlayer();
  test::await(player->setVolume(150));
  EXPECT_EQ(player->volume(), 100);
  test::await(player->setVolume(-3));
  EXPECT_EQ(player->volume(), 0);
  EXPECT_EQ(failureOf(player->setVolume(std::nan(""))), MediaError::Kind::InvalidArgument);
  EXPECT_EQ(player->volume(), 0);
}

TEST_F(MpvPlayerTest, AudioOnlyPlayerPlaysTheSoundTrackAndNeverDraws) {
  auto player = makePlayer(true);
  EXPECT_EQ(player->createVideoRenderer(VideoRenderer::Api::Software), nullptr);
  test::await(player->openLocalFile(clip(), true));
  ASSERT_TRUE(test::pumpUntil([&] { return player->position() >= 300ms; }));
  EXPECT_TRUE(player->playing());
}

// Thumbnails come from the picture the engine shows, encoded by the engine
// itself; without a picture the capture fails instead of giving empty bytes.
TEST_F(MpvPlayerTest, CapturesTheShownFrameAsJpegAndFailsWithoutAPicture) {
  auto player = makePlayer();
  auto nothingOpen = player->captureJpegFrame();
  EXPECT_THROW(test::await(nothingOpen), MediaError);

  test::await(player->openLocalFile(clip(), false));
  test::await(player->seek(2s));
  auto capture = player->captureJpegFrame();
  const std::vector<std::uint8_t> jpeg = test::await(capture);
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

  auto audioOnly = makePlayer(true);
  test::await(audioOnly->openLocalFile(clip(), false));
  auto noVideo = audioOnly->captureJpegFrame();
  EXPECT_THROW(test::await(noVideo), MediaError);

  player->dispose();
  auto disposed = player->captureJpegFrame();
  try {
    test::await(disposed);
    ADD_FAILURE() << "a disposed player captured a frame";
  } catch (const MediaError& error) {
    EXPECT_EQ(error.kind(), MediaError::Kind::Disposed);
  }
}

// Draws every frame the renderer announces into a small image, as the
// surface's software path does.
class SoftwareCanvas {
 public:
  explicit SoftwareCanvas(std::unique_ptr<VideoRenderer> renderer)
      : renderer_(std::move(renderer)), pixels_(kWidth * kHeight, 0) {
    redraw_ = renderer_->signalRedraw().connect([this] {
      renderer_->renderSoftware(kWidth, kHeight, kWidth * 4, pixels_.data());
      if (renderer_->hasFrame()) ++framesDrawn;
    });
  }
  ~SoftwareCanvas() { redraw_.disconnect(); }
  bool showsAPicture() const {
    return framesDrawn > 0 && std::any_of(pixels_.begin(), pixels_.end(), [](std::uint32_t p) { return p != 0; });
  }
  int framesDrawn = 0;

 private:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 36;
  std::unique_ptr<VideoRenderer> renderer_;
  std::vector<std::uint32_t> pixels_;
  sigc::connection redraw_;
};

// Clips as learners' videos come: video only (screen recordings), audio
// only, both, an MP4 indexed at its end and a WebM, played by the engine as
// the feed sets it up (video through a render context) on a machine whose
// sound output cannot open. Preloaded: opened before any surface exists, the
// surface comes later and may go again; direct: the surface is there first.
// SDL's audio start and stop race between cores of one process (a feed's
// players starting while others shut down) and hang its exit: the engine's
// own probe of the system's sound never reaches SDL, and still ends silent
// where there is no sound.
TEST_F(MpvPlayerTest, WithoutAChosenOutputTheSoundProbeLeavesSdlAlone) {
  PlayerSettings settings;
  settings.videoOutput = "null";
  auto core = MpvCore::start(settings, true);
  mpv_handle* handle = core->handle();
  ASSERT_GE(mpv_request_log_messages(handle, "v"), 0);
  const std::string path = clip(ClipEncoder::Options{.video = false}).string();
  const char* load[] = {"loadfile", path.c_str(), nullptr};
  ASSERT_GE(mpv_command(handle, load), 0);
  ASSERT_GE(mpv_set_property_string(handle, "pause", "no"), 0);

  std::vector<std::string> tried;
  bool playing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!playing && std::chrono::steady_clock::now() < deadline) {
    const mpv_event* event = mpv_wait_event(handle, 1.0);
    if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
      const auto* message = static_cast<const mpv_event_log_message*>(event->data);
      const std::string text = message->text;
      const std::string mark = "Trying audio driver '";
      if (std::string(message->prefix) == "ao" && text.starts_with(mark))
        tried.push_back(text.substr(mark.size(), text.find('\'', mark.size()) - mark.size()));
    }
    playing = event->event_id == MPV_EVENT_PLAYBACK_RESTART;
  }
  ASSERT_TRUE(playing) << "the sound track never started";
  EXPECT_FALSE(tried.empty());
  EXPECT_EQ(std::count(tried.begin(), tried.end(), "sdl"), 0) << ::testing::PrintToString(tried);
}

// A feed keeps several cores: none may start the engine's own scripts, each
// of which runs a Lua state on a thread of its own.
TEST_F(MpvPlayerTest, TheEngineStartsNoScripts) {
  PlayerSettings settings;
  settings.videoOutput = "null";
  settings.audioOutput = "null";
  auto core = MpvCore::start(settings, false);
  std::vector<std::string> scripts;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.find("lua") != std::string::npos || name.find("script") != std::string::npos) scripts.push_back(name);
  }
  EXPECT_TRUE(scripts.empty()) << ::testing::PrintToString(scripts);
}

TEST_F(MpvPlayerTest, EveryKindOfClipPlaysPreloadedAndDirectWithoutASoundDevice) {
  using Container = ClipEncoder::Container;
  struct Case {
    const char* name;
    bool video;
    bool audio;
    Container container;
  };
  const Case cases[] = {
      {"video only", true, false, Container::Matroska},
      {"audio only", false, true, Container::Matroska},
      {"video and audio", true, true, Container::Matroska},
      {"MP4 indexed at the end", true, true, Container::Mp4},
      {"WebM", true, true, Container::WebM},
  };
  PlayerSettings settings;
  settings.audioOutput = "alsa";
  settings.audioDevice = "alsa/quorlen-no-such-device";
  // All at once, so the case takes about as long as one clip. The clips are
  // long so that none ends before the checks when ten software decoders share
  // a busy machine.
  struct Run {
    std::string name;
    bool video;
    bool preloaded;
    std::shared_ptr<MpvPlayer> player;
    std::unique_ptr<Recorder> events;
    std::unique_ptr<SoftwareCanvas> canvas;
    Ms leftAt{0};
    bool failed() const { return !events->errors.empty(); }
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    const auto path =
        clip(ClipEncoder::Options{.duration = 60000ms, .video = c.video, .audio = c.audio, .container = c.container});
    for (const bool preloaded : {true, false}) {
      Run run{std::string(c.name) + (preloaded ? ", preloaded" : ", direct"), c.video, preloaded,
              MpvPlayer::create(settings)};
      run.events = std::make_unique<Recorder>(*run.player);
      if (!preloaded)
        run.canvas = std::make_unique<SoftwareCanvas>(run.player->createVideoRenderer(VideoRenderer::Api::Software));
      test::await(run.player->openLocalFile(path, !preloaded));
      runs.push_back(std::move(run));
    }
  }
  auto all = [&](const std::function<bool(Run&)>& done) {
    return test::pumpUntil(
        [&] { return std::all_of(runs.begin(), runs.end(), [&](Run& run) { return run.failed() || done(run); }); });
  };
  ASSERT_TRUE(all([](Run& run) { return !run.preloaded || !run.player->buffering(); }));
  for (Run& run : runs) {
    if (!run.preloaded) continue;
    run.canvas = std::make_unique<SoftwareCanvas>(run.player->createVideoRenderer(VideoRenderer::Api::Software));
    async::detach(run.player->play());
  }
  auto showsAPicture = [](Run& run) { return !run.video || run.canvas->showsAPicture(); };
  ASSERT_TRUE(all([&](Run& run) { return run.player->position() >= 400ms && showsAPicture(run); }));
  // The surface of a preloaded page goes (the page scrolled away) and comes back.
  for (Run& run : runs) {
    if (!run.preloaded) continue;
    run.canvas.reset();
    run.leftAt = run.player->position();
  }
  ASSERT_TRUE(all([](Run& run) { return run.player->position() >= run.leftAt + 200ms; }));
  for (Run& run : runs) {
    if (run.preloaded)
      run.canvas = std::make_unique<SoftwareCanvas>(run.player->createVideoRenderer(VideoRenderer::Api::Software));
  }
  ASSERT_TRUE(all(showsAPicture));
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    EXPECT_TRUE(run.events->errors.empty()) << run.events->errors.front();
    EXPECT_TRUE(run.player->playing());
    EXPECT_TRUE(run.events->completed.empty());
  }
  for (Run& run : runs) {
    run.canvas.reset();
    run.events.reset();
    run.player.reset();
  }
}

// A feed page comes on screen: its preloaded player, which has already read
// the whole short clip, is told to play and gets its surface at once. The
// switch of video output must not leave the engine without a picture, the
// position held at zero. Several players at once, as the engine's threads of
// one race against those of the others.
TEST_F(MpvPlayerTest, PreloadedClipGetsPicturesWhenItsSurfaceComesAsItStartsPlaying) {
  constexpr int kPlayers = 8;
  const auto path = clip(ClipEncoder::Options{.duration = 1000ms, .container = ClipEncoder::Container::Matroska});
  PlayerSettings settings;
  settings.audioOutput = "null";
  struct Run {
    std::shared_ptr<MpvPlayer> player;
    std::unique_ptr<Recorder> events;
    std::unique_ptr<SoftwareCanvas> canvas;
  };
  std::vector<Run> runs;
  for (int i = 0; i < kPlayers; ++i) {
    Run run{MpvPlayer::create(settings)};
    run.events = std::make_unique<Recorder>(*run.player);
    test::await(run.player->openLocalFile(path, false));
    test::await(run.player->setPlaylistMode(MediaPlayer::PlaylistMode::Repeat));
    runs.push_back(std::move(run));
  }
  ASSERT_TRUE(test::pumpUntil(
      [&] { return std::all_of(runs.begin(), runs.end(), [](Run& run) { return !run.player->buffering(); }); }));
  for (Run& run : runs) {
    async::detach(run.player->play());
    run.canvas = std::make_unique<SoftwareCanvas>(run.player->createVideoRenderer(VideoRenderer::Api::Software));
    run.events->positions.clear();
  }
  const bool allPlay = test::pumpUntil([&] {
    return std::all_of(runs.begin(), runs.end(), [](Run& run) {
      return run.canvas->showsAPicture() &&
             std::any_of(run.events->positions.begin(), run.events->positions.end(), [](Ms p) { return p >= 300ms; });
    });
  });
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("player " + std::to_string(i));
    Run& run = runs[i];
    EXPECT_TRUE(run.events->errors.empty()) << run.events->errors.front();
    EXPECT_TRUE(run.canvas->showsAPicture());
    EXPECT_TRUE(
        std::any_of(run.events->positions.begin(), run.events->positions.end(), [](Ms p) { return p >= 300ms; }))
        << "position " << run.player->position().count() << " ms, buffering " << run.player->buffering();
  }
  EXPECT_TRUE(allPlay);
  for (Run& run : runs) {
    run.canvas.reset();
    run.events.reset();
    run.player.reset();
  }
}

// A page resumes at its saved position while its surface comes: the seek
// wins over the player's own restart on the new output, whether the surface
// comes just after the seek was asked for or while the source still opens.
TEST_F(MpvPlayerTest, ResumePositionIsKeptWhenTheSurfaceComesAroundTheSeek) {
  const auto path = clip();
  PlayerSettings settings;
  settings.audioOutput = "null";
  auto seekThenSurface = MpvPlayer::create(settings);
  test::await(seekThenSurface->openLocalFile(path, false));
  ASSERT_TRUE(test::pumpUntil([&] { return !seekThenSurface->buffering(); }));
  auto seeking = seekThenSurface->seek(5000ms);
  SoftwareCanvas first(seekThenSurface->createVideoRenderer(VideoRenderer::Api::Software));
  test::await(seeking);

  auto surfaceWhileOpening = MpvPlayer::create(settings);
  auto opening = surfaceWhileOpening->openLocalFile(path, false);
  SoftwareCanvas second(surfaceWhileOpening->createVideoRenderer(VideoRenderer::Api::Software));
  test::await(opening);
  test::await(surfaceWhileOpening->seek(5000ms));

  // Paused: the restart on the new output may not move it back to the start.
  for (const auto& [player, canvas] :
       {std::pair{seekThenSurface.get(), &first}, {surfaceWhileOpening.get(), &second}}) {
    EXPECT_TRUE(test::pumpUntil([&] {
      return canvas->showsAPicture() && !player->buffering() && player->position() >= 4500ms;
    })) << "position "
        << player->position().count() << " ms";
  }
}

}  // namespace
}  // namespace quorlen::media
