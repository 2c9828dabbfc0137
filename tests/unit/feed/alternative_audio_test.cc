/*
 * Drives the alternative audio of a page through its switches and its play and position events,
 * then checks the calls and volumes that reach two players. The main player carries the video and
 * the second one, made on first need, carries a dub or a description. Most tests use fake players
 * sharing one fixture, where an awaited switch throws into the test while a plain choose sends its
 * failure to the error hook. The last test repeats the switches on the real engine, where replies
 * arrive later and position events can fall between the steps.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/feed/alternative_audio.h"
#include "platform/async/error_hook.h"
#include "platform/media/core_reaper.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/mpv_player.h"
#include "tests/backend/sample_data_media.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using media::FakeMediaPlayer;
using std::chrono::milliseconds;

constexpr const char* kDub = "https://media.example.test/v.en.mp3";
constexpr const char* kDescription = "https://media.example.test/v.ad.mp3";

// The second audio track of one page, over fake players; failures that
// nobody awaits are collected from the error hook.
class AlternativeAudioTest : public ::testing::Test {
 protected:
  // The main player starts at 12000 ms, which is the target of the seek a switch makes. In the
  // description's eight-second cycle that is 12000 % 8000 = 4000, outside the leading three
  // seconds.
  AlternativeAudioTest() {
    async::setErrorHook(
        [this](std::exception_ptr error, std::string_view) { reported.push_back(async::describe(error)); });
    main->emitPosition(milliseconds(12000));
  }
  // The hook holds a pointer to this fixture, so it has to go before the members, and the error
  // list with them, are destroyed.
  ~AlternativeAudioTest() override { async::resetErrorHook(); }

  // One language is stored in upper case and the other in lower case. The tests ask for them in
  // the opposite case, so a lookup that compared case would find neither.
  static VideoModel video() {
    return VideoModel::fromJson({{"public_id", "v"},
                                 {"url", "https://media.example.test/v.mp4"},
                                 {"translations",
                                  {{{"lang", "EN"}, {"audioUrl", kDub}},
                                   {{"lang", "es"}, {"audioUrl", "https://media.example.test/v.es.mp3"}}}},
                                 {"audioDescriptionUrl", kDescription}});
  }

  void run(async::Task<void> task) { test::await(task); }

  std::shared_ptr<FakeMediaPlayer> main = std::make_shared<FakeMediaPlayer>();
  std::shared_ptr<FakeMediaPlayer> second = std::make_shared<FakeMediaPlayer>();
  int made = 0;
  int changes = 0;
  std::vector<std::string> reported;
  // Declared last because it takes the main player and its callbacks use the other members; it is
  // therefore also destroyed first. The factory hands out the same fake each time, so only the
  // counter shows whether a second player was requested again.
  std::unique_ptr<AlternativeAudio> audio = std::make_unique<AlternativeAudio>(
      main,
      [this] {
        ++made;
        return second;
      },
      [this] { ++changes; });
};

TEST_F(AlternativeAudioTest, ADubMutesTheVideoAndFollowsPlayAndPause) {
  main->emitPlaying(true);
  main->clearCalls();
  run(audio->switchToTranslatedAudio(video(), "en"));
  // The order matters: the file opens paused, moves to the video's position and gets its volume
  // before it plays, so nothing is heard from the wrong place. The final play is there because the
  // main player was already playing.
  EXPECT_EQ(second->calls(),
            (std::vector<std::string>{"open " + std::string(kDub) + " play=0", "seek 12000", "volume 100", "play"}));
  EXPECT_EQ(main->calls(), (std::vector<std::string>{"volume 0"}));
  EXPECT_EQ(audio->mode(), "en");
  EXPECT_EQ(changes, 1);

  second->clearCalls();
  audio->onPlaying(false);
  audio->onPlaying(true);
  EXPECT_EQ(second->calls(), (std::vector<std::string>{"pause", "play"}));

  // From the description to a dub: the dub at full volume, the video muted.
  run(audio->switchToAudioDescription(video()));
  // No position event has arrived since the switch, and 12000 ms lies outside the description's
  // three seconds. The 20 therefore comes from the switch itself, not from the cycle.
  EXPECT_EQ(main->volume(), 20);
  run(audio->switchToTranslatedAudio(video(), "ES"));
  EXPECT_EQ(audio->mode(), "es");
  EXPECT_EQ(main->volume(), 0);
  EXPECT_EQ(second->volume(), 100);
  EXPECT_TRUE(second->playing());
  EXPECT_EQ(made, 1) << "one second player per page";
}

TEST_F(AlternativeAudioTest, BackToTheOriginalAudioTheSecondPlayerStaysSilent) {
  main->emitPlaying(true);
  run(audio->switchToTranslatedAudio(video(), "en"));
  run(audio->switchToOriginalAudio());
  EXPECT_EQ(audio->mode(), std::nullopt);
  EXPECT_EQ(main->volume(), 100);
  EXPECT_FALSE(second->playing());

  second->clearCalls();
  audio->onPlaying(false);
  audio->onPlaying(true);
  audio->onPosition(milliseconds(30000));
  // A pause is still passed on in original mode, but a play is not, since that would bring the dub
  // back over the video's own sound. The jump to 30000 ms causes no drift seek either.
  EXPECT_EQ(second->calls(), (std::vector<std::string>{"pause"})) << "no play, no seek, no volume";
}

TEST_F(AlternativeAudioTest, OriginalAudioWithoutASecondPlayerOnlyRestoresTheVolume) {
  run(audio->switchToOriginalAudio());
  EXPECT_EQ(made, 0);
  EXPECT_EQ(main->calls(), (std::vector<std::string>{"volume 100"}));
}

TEST_F(AlternativeAudioTest, TheDescriptionLeadsThreeSecondsInEveryEight) {
  run(audio->switchToAudioDescription(video()));
  ASSERT_EQ(audio->mode(), "ad");
  struct Case {
    int at;
    double mainVolume;
    double descriptionVolume;
  };
  // The position modulo 8000 decides: below 3000 the description is at 100 and the video at 20,
  // otherwise the reverse. For example 10400 gives 2400, so the description leads, while 11000
  // gives exactly 3000 and the video leads. 15500 gives 7500, and 16000 starts a new cycle at 0.
  const std::vector<Case> cases = {{10400, 20, 100}, {11000, 100, 20}, {0, 20, 100},     {2999, 20, 100},
                                   {3000, 100, 20},  {7999, 100, 20},  {16000, 20, 100}, {15500, 100, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    // Both players are put at the same position, so no drift seek joins the volume call and the
    // second player's count stays at one.
    second->emitPosition(milliseconds(c.at));
    main->clearCalls();
    second->clearCalls();
    audio->onPosition(milliseconds(c.at));
    // Set on every event, even when unchanged.
    EXPECT_EQ(main->calls().size(), 1u);
    EXPECT_EQ(second->calls().size(), 1u);
    EXPECT_EQ(main->volume(), c.mainVolume);
    EXPECT_EQ(second->volume(), c.descriptionVolume);
  }

  // A dub's volumes stay as the switch set them.
  run(audio->switchToTranslatedAudio(video(), "en"));
  main->clearCalls();
  audio->onPosition(milliseconds(10400));
  EXPECT_TRUE(main->calls().empty());
}

TEST_F(AlternativeAudioTest, DriftBeyondHalfASecondSeeksTheSecondPlayer) {
  run(audio->switchToTranslatedAudio(video(), "en"));
  struct Case {
    int main;
    int second;
    bool seeks;
  };
  // The gap counts in both directions and the limit itself is tolerated: 20500 against 20000 is
  // 500 and stays, 20501 is 501 and seeks, 19300 is 700 behind and seeks. The seek goes to the
  // main player's position.
  const std::vector<Case> cases = {{20700, 20000, true}, {20400, 20000, false}, {20500, 20000, false},
                                   {20501, 20000, true}, {19300, 20000, true},  {19600, 20000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + " vs " + std::to_string(c.second));
    second->emitPosition(milliseconds(c.second));
    second->clearCalls();
    audio->onPosition(milliseconds(c.main));
    if (c.seeks) {
      EXPECT_EQ(second->calls(), (std::vector<std::string>{"seek " + std::to_string(c.main)}));
    } else {
      EXPECT_TRUE(second->calls().empty());
    }
  }
}

TEST_F(AlternativeAudioTest, AFailedOpenOrSeekReachesTheErrorHookAndChangesNothing) {
  main->emitPlaying(true);
  run(audio->switchToTranslatedAudio(video(), "en"));
  struct Case {
    const char* name;
    std::function<void()> arm;
  };
  // The two steps that can fail come before any volume or mode change, so the dub's mode and
  // volumes must survive either failure. In the second case the open has already succeeded when
  // the seek is refused.
  const std::vector<Case> cases = {
      {"open", [&] { second->failNextOpen("no such file"); }},
      {"seek", [&] { second->failNextSeek("seek refused"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reported.clear();
    c.arm();
    audio->choose(video(), "ad");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(audio->mode(), "en");
    EXPECT_EQ(main->volume(), 0);
    EXPECT_EQ(second->volume(), 100);
  }
  EXPECT_EQ(made, 1) << "the player made for a failed switch stays for later ones";
}

TEST_F(AlternativeAudioTest, AnUnknownLanguageFailsBeforeAnythingChanges) {
  // The language is looked up before a player is made or the video is muted, which is why no call
  // reaches either player.
  audio->choose(video(), "de");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("Translation not found"), std::string::npos);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(main->calls().empty());
  EXPECT_EQ(audio->mode(), std::nullopt);
}

TEST_F(AlternativeAudioTest, TheLastChoiceWins) {
  main->emitPlaying(true);
  second->holdOpens(true);
  audio->choose(video(), "en");
  ASSERT_TRUE(second->openPending());

  // Back to the video's audio while the dub still opens.
  audio->choose(video(), std::nullopt);
  EXPECT_EQ(audio->mode(), std::nullopt);
  // The held open completes only after the newer choice is in force. The overtaken switch has to
  // notice this when it resumes, or it would mute the video and start the dub.
  second->finishOpen();
  EXPECT_EQ(audio->mode(), std::nullopt);
  EXPECT_EQ(main->volume(), 100);
  EXPECT_FALSE(second->playing());
  EXPECT_EQ(second->calls(), (std::vector<std::string>{"open " + std::string(kDub) + " play=0", "pause"}))
      << "the overtaken dub neither seeks, sets volumes nor plays";

  // A dub replaced by the description while it opens: the replaced open is
  // not a failure of anybody's choice.
  audio->choose(video(), "en");
  audio->choose(video(), "ad");
  second->finishOpen();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(reported.empty()) << reported.front();
  EXPECT_EQ(audio->mode(), "ad");
  EXPECT_EQ(main->volume(), 20);
}

TEST_F(AlternativeAudioTest, GoingAwayPausesAndDisposesOnlyTheSecondPlayer) {
  run(audio->switchToTranslatedAudio(video(), "en"));
  audio.reset();
  // Guards the iterator arithmetic below, which needs at least two recorded calls. The fixture's
  // own reference keeps the fake readable after its user is gone.
  ASSERT_GE(second->calls().size(), 2u);
  EXPECT_EQ(std::vector<std::string>(second->calls().end() - 2, second->calls().end()),
            (std::vector<std::string>{"pause", "dispose"}));
  EXPECT_FALSE(main->disposed());
}

// With the real engine every step of a switch waits for the engine's reply,
// and the main player reports positions all the while: the description's
// ducking must not land between the steps of a switch away from it.
TEST(AlternativeAudioEngineTest, DescriptionThenDubThenOriginalEndWithTheChosenVolumes) {
  test::TestBackend backend;
  test::installMediaSampleData(backend, test::buildDir() / "test-media");
  const std::string base = backend.baseUrl() + "/media/v";
  const VideoModel video = VideoModel::fromJson({{"public_id", "v"},
                                                 {"url", base + ".mp4"},
                                                 {"translations", {{{"lang", "en"}, {"audioUrl", base + ".en.mp3"}}}},
                                                 {"audioDescriptionUrl", base + ".ad.mp3"}});
  media::PlayerSettings settings;
  // Null outputs let the engine run without a window or a sound device.
  settings.videoOutput = "null";
  settings.audioOutput = "null";
  std::shared_ptr<media::MediaPlayer> main = media::MpvPlayer::create(settings);
  // Stays null until the first switch calls the factory, which fills it by reference. The checks
  // on it therefore come after an asserted switch to the description.
  std::shared_ptr<media::MediaPlayer> second;
  auto audio = std::make_unique<AlternativeAudio>(
      main,
      [&] {
        second = media::MpvPlayer::create(settings, true);
        return second;
      },
      [] {});
  test::await(main->open(video.url(), true));
  ASSERT_TRUE(test::pumpUntil([&] { return main->playing(); }));
  // A position in the description's three seconds, reported on every pass
  // of the loop until the choice is in force.
  auto choose = [&](std::optional<std::string> mode) {
    audio->choose(video, mode);
    return test::pumpUntil([&] {
      audio->onPosition(milliseconds(10400));
      return audio->mode() == mode;
    });
  };
  ASSERT_TRUE(choose("ad"));
  EXPECT_EQ(main->volume(), 20);
  EXPECT_EQ(second->volume(), 100);
  ASSERT_TRUE(choose("en"));
  audio->onPosition(milliseconds(10400));
  EXPECT_EQ(main->volume(), 0) << "the video stays muted under the dub";
  EXPECT_EQ(second->volume(), 100);
  ASSERT_TRUE(choose(std::nullopt));
  audio->onPosition(milliseconds(10400));
  EXPECT_EQ(main->volume(), 100);
  // The engine reports the pause after it has taken it.
  EXPECT_TRUE(test::pumpUntil([&] { return !second->playing(); })) << "the dub is paused";
  // The audio object goes first because it shares both players and its factory refers to the local
  // pointer. Once the last references are dropped, the wait lets the engine's teardown finish
  // before the test ends.
  audio.reset();
  second.reset();
  main.reset();
  media::CoreReaper::waitIdle();
}

}  // namespace
}  // namespace quorlen::app
