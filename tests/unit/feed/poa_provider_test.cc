/*
 * Exercises PoaProvider, which spreads attention checkpoints over a video, stops playback at each
 * one until it is answered, and sends progress for certification. Tests set up a video, build its
 * schedule from a duration, then feed positions by hand and read the calls the fake player
 * recorded. The fake clock drives both the checkpoint countdown and the watch tick, so no test
 * waits in real time. Setting up a video must come before building its schedule. Several tests
 * hold a backend reply and release it after another video or session has taken over, to check that
 * late replies are dropped.
 */
#include "app/feed/poa_provider.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/services/video_service.h"
#include "platform/media/fake_media_player.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using app::PoaProvider;
using app::VideoModel;
using Json = nlohmann::json;

// There are three fixed options, so an index from 0 to 2 names an existing one.
Json question(const std::string& text, int correct) {
  return Json{{"text", text}, {"options", {"a", "b", "c"}}, {"correctIndex", correct}};
}

// The attention state against the test backend, with a fake player, the fake
// clock and scripted random draws (0.5 once the script is used up).
class PoaProviderTest : public FeedFixture {
 protected:
  PoaProviderTest() {
    PoaProvider::Environment environment;
    // These are raw pointers to objects owned by the fixture's base class, which is destroyed
    // after this class and so outlives the provider.
    environment.quiz = live.quiz.get();
    environment.auth = auth.get();
    environment.clock = &clock;
    // Draws are used up in the order they were scripted, one for each call.
    environment.random = [this] {
      if (draws.empty()) return 0.5;
      const double draw = draws.front();
      draws.pop_front();
      return draw;
    };
    provider = std::make_unique<PoaProvider>(*live.poa, std::move(environment));
    signIn();
  }

  static VideoModel video(const std::string& id, bool requiresPoa = true, bool hasQuiz = false) {
    Json json = {{"public_id", id}, {"url", "https://media.example.test/" + id + ".mp4"}, {"requiresPoa", requiresPoa}};
    // The demo derives "hasQuiz" from the quiz it holds; here it is the record's word.
    json["hasQuiz"] = hasQuiz;
    return VideoModel::fromJson(json);
  }

  // Serves a quiz of `questions` for `id`.
  void quizFor(const std::string& id, Json questions) {
    // A route added here wins over the demo's, so a test can give a quiz to an id the demo does
    // not know.
    backend.on("GET", "/api/b2b/quiz/" + id, test::Reply::json(200, Json{{"questions", std::move(questions)}}));
  }

  // The order matters: setting up a video clears the former schedule, and generateCheckpoints()
  // builds one for the video then in place. Both tasks are awaited, so tests that need overlap
  // call the two steps themselves.
  void setUp(const VideoModel& v, double duration) {
    run(provider->initializeVideoPoa(v));
    run(provider->generateCheckpoints(duration));
  }

  std::vector<double> times() const {
    std::vector<double> found;
    for (const auto& c : provider->checkpoints()) found.push_back(c.timeSeconds);
    return found;
  }

  // Position reports a second apart, from `from` to `to` seconds.
  void watch(int from, int to) {
    // Steps of one second stay within the two-second jump limit, so watching never triggers a seek
    // by itself. Once a checkpoint opens, the remaining positions have no effect.
    for (int s = from; s <= to; ++s) provider->checkPosition(player, s);
  }

  std::vector<std::string> seeksAndPlays() const {
    std::vector<std::string> found;
    for (const auto& call : player->calls()) {
      // rfind() from position 0 is a prefix test, so seeks match whatever their target; other
      // player calls are left out.
      if (call.rfind("seek", 0) == 0 || call == "play" || call == "pause") found.push_back(call);
    }
    return found;
  }

  std::size_t logged(const std::string& text) const {
    std::size_t count = 0;
    for (const auto& line : logs.lines()) count += line.find(text) != std::string::npos;
    return count;
  }

  std::deque<double> draws;
  std::unique_ptr<PoaProvider> provider;
  // Shared ownership lets one test drop this pointer and see whether the provider kept the player
  // alive.
  std::shared_ptr<media::FakeMediaPlayer> player = std::make_shared<media::FakeMediaPlayer>();
};

// Checkpoints divide the video into equal parts, so n of them sit at multiples of duration / (n +
// 1). For 1800 s there are three, 450 s apart; for 7200 s there are five, 1200 s apart. The
// comparison is exact, so fractional times are written as step times index.
TEST_F(PoaProviderTest, DurationsGiveTheirCountsAndEvenlySpacedTimes) {
  struct Case {
    double duration;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {29, {}},
      {30, {15}},
      {60, {30}},
      {180, {90}},
      {181, {181.0 / 3, 181.0 / 3 * 2}},
      {300, {100, 200}},
      {600, {200, 400}},
      {601, {601.0 / 3, 601.0 / 3 * 2}},
      {1800, {450, 900, 1350}},
      {2400, {480, 960, 1440, 1920}},
      {3000, {500, 1000, 1500, 2000, 2500}},
      {7200, {1200, 2400, 3600, 4800, 6000}},
  };
  for (const auto& c : cases) {
    // The same id serves every row, because setting the video up again clears the schedule of the
    // row before.
    setUp(video("poa-table"), c.duration);
    EXPECT_EQ(times(), c.expected) << c.duration << " s";
    for (const auto& checkpoint : provider->checkpoints()) {
      EXPECT_FALSE(checkpoint.question.has_value());
      EXPECT_FALSE(checkpoint.triggered || checkpoint.passed);
    }
    EXPECT_FALSE(provider->isGenerating());
    EXPECT_EQ(provider->durationSeconds(), c.duration);
  }
}

TEST_F(PoaProviderTest, TheScheduleIsLoggedWithOneDecimalAndBuiltOncePerVideo) {
  setUp(video("poa-log"), 300);
  EXPECT_EQ(logged("🕒 [PoA] Generated 2 checkpoints: [100.0, 200.0]"), 1u) << logs.joined();
  // A second call for the same video is ignored even with another length, so the times stay those
  // of 300 s.
  run(provider->generateCheckpoints(900));
  EXPECT_EQ(times(), (std::vector<double>{100, 200}));

  // The times are 181 / 3 = 60.33 and twice that, 120.67, so the log rounds to one decimal and
  // does not cut off.
  setUp(video("poa-log-2"), 181);
  EXPECT_EQ(logged("🕒 [PoA] Generated 2 checkpoints: [60.3, 120.7]"), 1u) << logs.joined();
}

TEST_F(PoaProviderTest, NothingIsBuiltForAVideoWithoutAttentionOrWithoutALength) {
  setUp(video("poa-off", false), 300);
  EXPECT_TRUE(provider->checkpoints().empty());
  setUp(video("poa-on"), 0);
  EXPECT_TRUE(provider->checkpoints().empty());
  // The same video is still set up, so this also shows that a length of 0 left nothing half built.
  run(provider->generateCheckpoints(-5));
  EXPECT_TRUE(provider->checkpoints().empty());
}

TEST_F(PoaProviderTest, QuizQuestionsAreShuffledWithTheGivenDrawsAndLimitTheCount) {
  quizFor("poa-quiz", Json::array({question("Q1", 0), question("Q2", 1), question("Q3", 2)}));
  quizFor("poa-one", Json::array({question("Only", 1)}));
  struct Case {
    std::string id;
    double duration;
    std::deque<double> draws;
    std::vector<std::string> texts;
    std::vector<double> times;
  };
  // With draws of 0 the list Q1 Q2 Q3 first becomes Q3 Q2 Q1 and then Q2 Q3 Q1, of which 600 s
  // takes the first two. Draws of 0.999 pick each element's own place and swap nothing. A length
  // of 3000 s would take five presence checks, but three questions give three checkpoints, 3000 /
  // 4 = 750 s apart. A single question needs no draw.
  const std::vector<Case> cases = {
      // Fisher-Yates from the end: draws 0 move each last element to the front.
      {"poa-quiz", 600, {0.0, 0.0}, {"Q2", "Q3"}, {200, 400}},
      {"poa-quiz", 600, {0.999, 0.999}, {"Q1", "Q2"}, {200, 400}},
      {"poa-quiz", 3000, {0.999, 0.999}, {"Q1", "Q2", "Q3"}, {750, 1500, 2250}},
      {"poa-one", 1800, {}, {"Only"}, {900}},
  };
  for (const auto& c : cases) {
    // Assigning the whole script also drops draws that an earlier case left over.
    draws = c.draws;
    setUp(video(c.id, true, true), c.duration);
    std::vector<std::string> texts;
    for (const auto& checkpoint : provider->checkpoints()) {
      ASSERT_TRUE(checkpoint.question.has_value()) << c.id;
      texts.push_back((*checkpoint.question)["text"]);
    }
    EXPECT_EQ(texts, c.texts) << c.id << " " << c.duration;
    EXPECT_EQ(times(), c.times) << c.id << " " << c.duration;
  }
}

// Questions are read in order until the first one that is not an object: of Q1, 5, Q3 just Q1 is
// kept, which gives one checkpoint instead of two. The other replies yield no question, so the
// usual two presence checks for 600 s remain.
TEST_F(PoaProviderTest, AQuizThatCannotBeReadGivesTheQuestionsReadBeforeTheFaultOrPresenceChecks) {
  struct Case {
    const char* id;
    test::Reply reply;
    std::size_t questions;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"poa-partly",
       test::Reply::json(200, Json{{"questions", Json::array({question("Q1", 0), 5, question("Q3", 1)})}}), 1, true},
      // The quiz service takes a quiz without a list of questions for no quiz.
      {"poa-not-a-list", test::Reply::json(200, Json{{"questions", "none"}}), 0, false},
      {"poa-missing", test::Reply::json(404, Json{{"error", "Quiz não encontrado."}}), 0, false},
      {"poa-broken", test::Reply::json(500, Json{{"error", "boom"}}), 0, false},
  };
  for (const auto& c : cases) {
    backend.on("GET", std::string("/api/b2b/quiz/") + c.id, c.reply);
    // Log lines pile up over the cases, so each case compares the count before and after.
    const std::size_t before = logged("Error fetching quiz for PoA checkpoints: ");
    setUp(video(c.id, true, true), 600);
    EXPECT_EQ(logged("Error fetching quiz for PoA checkpoints: ") - before, c.logged ? 1u : 0u) << c.id;
    std::size_t withQuestion = 0;
    for (const auto& checkpoint : provider->checkpoints()) withQuestion += checkpoint.question.has_value();
    EXPECT_EQ(withQuestion, c.questions) << c.id;
    // Without a usable question the schedule is the presence checks.
    EXPECT_EQ(provider->checkpoints().size(), c.questions ? c.questions : 2u) << c.id;
  }
}

TEST_F(PoaProviderTest, ForwardJumpsBeyondTwoSecondsAreSoughtBackToWhatWasWatched) {
  setUp(video("poa-skip"), 600);
  watch(0, 10);
  player->clearCalls();

  // The furthest point is 10 and 12.5 lies 2.5 s beyond it, so the player is sent back. The
  // refused position does not count as watched.
  provider->checkPosition(player, 12.5);
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"seek 10000"}));
  EXPECT_EQ(provider->maxWatchedSeconds(), 10);
  EXPECT_EQ(logged("🛑 [Anti-skip] Seeking back to 10.0"), 1u) << logs.joined();

  player->clearCalls();
  // Exactly two seconds ahead is still allowed.
  provider->checkPosition(player, 12);
  EXPECT_TRUE(player->calls().empty());
  EXPECT_EQ(provider->maxWatchedSeconds(), 12);
  // Going back is always allowed and keeps the furthest point.
  provider->checkPosition(player, 3);
  EXPECT_TRUE(player->calls().empty());
  EXPECT_EQ(provider->maxWatchedSeconds(), 12);
  // Whole milliseconds, truncated.
  provider->checkPosition(player, 13.4567);
  // The limit is measured from the furthest point, not from the last position: 13.4567 was
  // accepted right after 3 because 12 had been reached. The seek to 13456 ms shows the truncation,
  // as rounding would give 13457.
  provider->checkPosition(player, 20);
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"seek 13456"}));
}

// Nothing has been watched yet, so the first report at 40 s is itself a forward jump from 0.
TEST_F(PoaProviderTest, APageStartingAtASavedPositionIsSoughtBackToTheStart) {
  setUp(video("poa-saved"), 600);
  provider->checkPosition(player, 40);
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"seek 0"}));
  EXPECT_EQ(provider->maxWatchedSeconds(), 0);
}

// generateCheckpoints() is not called here; checkPosition() starts the schedule itself once the
// player knows a length.
TEST_F(PoaProviderTest, TheScheduleIsAskedForAtPositionsWithThePlayersDurationWhenNoneWasReported) {
  run(provider->initializeVideoPoa(video("poa-late")));
  provider->checkPosition(player, 0);
  EXPECT_TRUE(provider->checkpoints().empty()) << "the player knows no duration yet";
  player->emitDuration(60000ms);
  provider->checkPosition(player, 1);
  // The schedule can be read without pumping, because a video without a quiz has nothing to wait
  // for.
  EXPECT_EQ(times(), (std::vector<double>{30}));
}

TEST_F(PoaProviderTest, ACheckpointPausesAndFreezesPositionsUntilAnswered) {
  setUp(video("poa-open"), 60);
  watch(0, 29);
  EXPECT_FALSE(provider->isCheckpointActive());
  int notified = 0;
  auto listening = provider->addListener([&] { ++notified; });
  player->clearCalls();
  // Positions rarely hit a checkpoint exactly, so the first one at or past 30 s opens it. The step
  // from 29 to 30.2 is within the jump limit.
  provider->checkPosition(player, 30.2);
  ASSERT_TRUE(provider->isCheckpointActive());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(provider->countdown(), 30);
  ASSERT_NE(provider->activeCheckpoint(), nullptr);
  EXPECT_TRUE(provider->activeCheckpoint()->triggered);
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"pause"}));

  // No position moves anything while it is open, not even a long jump.
  provider->checkPosition(player, 55);
  provider->checkPosition(player, 5);
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"pause"}));
  // The furthest point stays at the position that opened the checkpoint; neither 55 nor 5 replaced
  // it.
  EXPECT_EQ(provider->maxWatchedSeconds(), 30.2);
}

// The countdown starts at 30 and drops once a second: 11 after 19 s, 1 after 29.999 s, and the
// failure falls on the full 30 s.
TEST_F(PoaProviderTest, TheCountdownRunsOnTheClockAndFailsOnItsThirtiethTick) {
  setUp(video("poa-count"), 60);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  clock.advance(19s);
  EXPECT_EQ(provider->countdown(), 11);
  clock.advance(1s);
  EXPECT_EQ(provider->countdown(), 10);
  clock.advance(9999ms);
  EXPECT_EQ(provider->countdown(), 1);
  EXPECT_TRUE(provider->isCheckpointActive());
  player->clearCalls();
  // This millisecond completes the thirtieth second.
  clock.advance(1ms);
  EXPECT_FALSE(provider->isCheckpointActive());
  EXPECT_EQ(provider->activeCheckpoint(), nullptr);
  // None passed: back to the start, the checkpoint armed again.
  EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"seek 0", "play"}));
  EXPECT_EQ(provider->maxWatchedSeconds(), 0);
  EXPECT_FALSE(provider->checkpoints()[0].triggered);
  // The countdown is gone with the checkpoint.
  clock.advance(60s);
  // A countdown left running would have rewound a second time within these 60 s.
  EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"seek 0", "play"}));
}

// Running out of time and choosing a wrong option must have the same effect: back to the last
// passed checkpoint, with the failed one and those after it ready to fire again.
TEST_F(PoaProviderTest, FailingALaterCheckpointRewindsToTheLastPassedOneAndRearmsTheRest) {
  enum class Failure { Timeout, WrongOption };
  quizFor("poa-rewind", Json::array({question("Q1", 1), question("Q2", 2), question("Q3", 0)}));
  for (Failure failure : {Failure::Timeout, Failure::WrongOption}) {
    // No swaps: the questions keep their order.
    draws = {0.999, 0.999};
    setUp(video("poa-rewind", true, true), 2400);  // three checkpoints: 600, 1200, 1800
    ASSERT_EQ(times(), (std::vector<double>{600, 1200, 1800}));
    // Steps of two seconds are the longest the jump limit lets through.
    for (int s = 0; s <= 600; s += 2) provider->checkPosition(player, s);
    ASSERT_TRUE(provider->isCheckpointActive());
    // Q1 has its answer at index 1, so this passes the first checkpoint.
    run(provider->answerCheckpoint(1, player));
    ASSERT_TRUE(provider->checkpoints()[0].passed);
    // Starting at 600 again also shows that a passed checkpoint does not reopen.
    for (int s = 600; s <= 1200; s += 2) provider->checkPosition(player, s);
    ASSERT_TRUE(provider->isCheckpointActive());
    EXPECT_EQ(provider->activeCheckpoint()->timeSeconds, 1200);

    player->clearCalls();
    if (failure == Failure::Timeout) {
      clock.advance(30s);
    } else {
      // Q2 has its answer at index 2, so 0 is wrong.
      run(provider->answerCheckpoint(0, player));
    }
    EXPECT_FALSE(provider->isCheckpointActive());
    EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"seek 600000", "play"}));
    EXPECT_EQ(provider->maxWatchedSeconds(), 600);
    EXPECT_TRUE(provider->checkpoints()[0].triggered && provider->checkpoints()[0].passed);
    EXPECT_FALSE(provider->checkpoints()[1].triggered || provider->checkpoints()[1].passed);
    EXPECT_FALSE(provider->checkpoints()[2].triggered);
    // The failed checkpoint fires again when reached.
    for (int s = 600; s <= 1200; s += 2) provider->checkPosition(player, s);
    EXPECT_TRUE(provider->isCheckpointActive());
    // Failures are not recorded. Each round records the one pass of Q1, so the total is 1 after
    // the timeout round and 2 after the wrong-option round, which depends on the order of the
    // loop.
    EXPECT_EQ(requestsTo("/api/b2b/poa/checkpoint").size(), failure == Failure::Timeout ? 1u : 2u);
  }
}

// A presence check needs no choice and is recorded under its time, as is a question without text.
// A question passes when the choice equals its correctIndex, and 1.0 counts as 1. A missing choice
// or a missing correctIndex counts as wrong: nothing is recorded and the video rewinds.
TEST_F(PoaProviderTest, AnswersAreRecordedUnderTheQuestionsTextOrTheTimeAndJudgedByCorrectIndex) {
  quizFor("poa-numeric", Json::array({Json{{"text", "Qual?"}, {"options", {"x", "y"}}, {"correctIndex", 1.0}}}));
  quizFor("poa-untitled", Json::array({Json{{"options", {"x", "y"}}, {"correctIndex", 0}}}));
  quizFor("poa-no-answer", Json::array({Json{{"text", "Sem resposta"}, {"options", {"x", "y"}}}}));
  struct Case {
    const char* id;
    bool hasQuiz;
    std::optional<int> choice;
    std::optional<std::string> recordedAs;  // none: a rewind
  };
  const std::vector<Case> cases = {
      {"poa-presence", false, std::nullopt, "30.0"},
      {"poa-numeric", true, 1, "Qual?"},
      {"poa-numeric", true, 0, std::nullopt},
      {"poa-numeric", true, std::nullopt, std::nullopt},
      {"poa-untitled", true, 0, "30.0"},
      {"poa-no-answer", true, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    setUp(video(c.id, true, c.hasQuiz), 60);
    watch(0, 30);
    ASSERT_TRUE(provider->isCheckpointActive()) << c.id;
    player->clearCalls();
    // Records add up over the cases, so each case looks for one more than before, or for no more.
    const std::size_t before = requestsTo("/api/b2b/poa/checkpoint").size();
    run(provider->answerCheckpoint(c.choice, player));
    EXPECT_FALSE(provider->isCheckpointActive()) << c.id;
    const auto records = requestsTo("/api/b2b/poa/checkpoint");
    if (c.recordedAs) {
      ASSERT_EQ(records.size(), before + 1) << c.id;
      // Bodies are compared as parsed JSON, so the order of the keys does not matter.
      EXPECT_EQ(Json::parse(records.back().body),
                Json({{"videoId", c.id}, {"questionId", *c.recordedAs}, {"answeredCorrectly", true}}))
          << c.id;
      EXPECT_TRUE(provider->checkpoints()[0].passed) << c.id;
      EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"play"})) << c.id;
    } else {
      EXPECT_EQ(records.size(), before) << c.id;
      EXPECT_FALSE(provider->checkpoints()[0].triggered) << c.id;
      EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"seek 0", "play"})) << c.id;
    }
  }
}

TEST_F(PoaProviderTest, APresenceCheckPassesAndPlaysAlsoWhenItsRecordFails) {
  const std::vector<std::pair<const char*, std::optional<test::Reply>>> cases = {
      {"answered", std::nullopt},
      {"refused", test::Reply::json(500, Json{{"error", "boom"}})},
      {"dropped", test::Reply::closeConnection()},
  };
  for (const auto& [label, reply] : cases) {
    // The first case keeps the demo's own route. It has to come first, because a route added here
    // stays in place for the cases after it.
    if (reply) backend.on("POST", "/api/b2b/poa/checkpoint", *reply);
    setUp(video("demo-acme-2"), 60);
    watch(0, 30);
    ASSERT_TRUE(provider->isCheckpointActive()) << label;
    player->clearCalls();
    const std::size_t before = requestsTo("/api/b2b/poa/checkpoint").size();
    run(provider->answerCheckpoint(std::nullopt, player));
    // The record is sent once and not repeated, whatever became of it; the viewer's pass does not
    // depend on the reply.
    EXPECT_EQ(requestsTo("/api/b2b/poa/checkpoint").size(), before + 1) << label;
    EXPECT_FALSE(provider->isCheckpointActive()) << label;
    EXPECT_TRUE(provider->checkpoints()[0].passed) << label;
    EXPECT_EQ(seeksAndPlays(), (std::vector<std::string>{"play"})) << label;
  }
}

// The watch time follows the clock and not the positions, so it grows although the player was
// never told to play. An open checkpoint halts it: 5 s before, 10 s open and 2 s after add up to
// 7.
TEST_F(PoaProviderTest, TheWatchTickCountsWhilePausedButNotWhileACheckpointIsOpen) {
  setUp(video("poa-tick"), 60);
  clock.advance(5s);
  EXPECT_EQ(provider->watchSeconds(), 5);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  clock.advance(10s);
  EXPECT_EQ(provider->watchSeconds(), 5);
  run(provider->answerCheckpoint(std::nullopt, player));
  clock.advance(2s);
  EXPECT_EQ(provider->watchSeconds(), 7);

  // A video without attention stops the tick and clears the schedule.
  run(provider->initializeVideoPoa(video("poa-plain", false)));
  clock.advance(5s);
  EXPECT_EQ(provider->watchSeconds(), 0);
  EXPECT_TRUE(provider->checkpoints().empty());
  // The tick has to be cancelled, not merely ignored, so no timer may be left on the clock.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PoaProviderTest, ALateStatusReplyOfAnEarlierVideoStartsNoTickOfItsOwn) {
  backend.on("GET", "/api/b2b/poa/status/poa-a", test::Reply::never());
  for (bool secondRequiresPoa : {true, false}) {
    // The first setup is left unawaited, because its status reply is held until the second video
    // has taken over.
    async::Task<void> first = provider->initializeVideoPoa(video("poa-a"));
    ASSERT_TRUE(test::pumpUntil([&] { return !requestsTo("/api/b2b/poa/status/poa-a").empty(); }));
    run(provider->initializeVideoPoa(video("poa-b", secondRequiresPoa)));
    backend.answerHeld(test::Reply::json(200, Json{{"videoId", "poa-a"}}));
    ASSERT_TRUE(test::pumpUntil([&] { return first.done(); }));
    clock.advance(3s);
    // A second tick started by the late reply would count double, giving 6 after three seconds, or
    // 3 for a video that should have no tick.
    EXPECT_EQ(provider->watchSeconds(), secondRequiresPoa ? 3 : 0);
    EXPECT_EQ(clock.pendingTimers(), secondRequiresPoa ? 1u : 0u);
    EXPECT_EQ(provider->videoId(), "poa-b");
    // Clearing the request record keeps the second round from mistaking the first round's status
    // request for its own. The reset also drops the held route, so it is put back.
    backend.reset();
    backend.on("GET", "/api/b2b/poa/status/poa-a", test::Reply::never());
  }
}

// Building a schedule waits for the quiz, and the video can change meanwhile. The result may be
// stored only if the video it was started for is still the current one.
TEST_F(PoaProviderTest, AScheduleFinishingForAnEarlierVideoIsDropped) {
  backend.on("GET", "/api/b2b/quiz/poa-a", test::Reply::never());
  run(provider->initializeVideoPoa(video("poa-a", true, true)));
  async::Task<void> building = provider->generateCheckpoints(600);
  ASSERT_TRUE(provider->isGenerating());
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsTo("/api/b2b/quiz/poa-a").empty(); }));

  run(provider->initializeVideoPoa(video("poa-b")));
  // Setting up the new video ends the generating state at once, without waiting for the earlier
  // video's quiz.
  EXPECT_FALSE(provider->isGenerating());
  run(provider->generateCheckpoints(60));
  ASSERT_EQ(times(), (std::vector<double>{30}));

  backend.answerHeld(test::Reply::json(200, Json{{"questions", Json::array({question("A", 0)})}}));
  ASSERT_TRUE(test::pumpUntil([&] { return building.done(); }));
  // The late quiz would have given a single checkpoint at 300 s with a question, so 30 s without
  // one shows that it was dropped.
  EXPECT_EQ(times(), (std::vector<double>{30}));
  EXPECT_FALSE(provider->checkpoints()[0].question.has_value());
  EXPECT_EQ(provider->durationSeconds(), 60);
  EXPECT_FALSE(provider->isGenerating());
  EXPECT_EQ(provider->videoId(), "poa-b");

  // And while B's schedule is still being built, A's late one does not end it.
  backend.on("GET", "/api/b2b/quiz/poa-c", test::Reply::never());
  backend.on("GET", "/api/b2b/quiz/poa-d", test::Reply::never());
  run(provider->initializeVideoPoa(video("poa-c", true, true)));
  async::Task<void> buildingC = provider->generateCheckpoints(600);
  run(provider->initializeVideoPoa(video("poa-d", true, true)));
  async::Task<void> buildingD = provider->generateCheckpoints(300);
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsTo("/api/b2b/quiz/poa-d").empty(); }));
  // This one call releases both held quizzes. With one question each, D's 300 s give a checkpoint
  // at 150, while C's 600 s would have given 300.
  backend.answerHeld(test::Reply::json(200, Json{{"questions", Json::array({question("X", 0)})}}));
  ASSERT_TRUE(test::pumpUntil([&] { return buildingC.done() && buildingD.done(); }));
  EXPECT_EQ(times(), (std::vector<double>{150}));
}

// An answer waits for its record before it passes the checkpoint and resumes playback. If another
// video is set up in between, both effects have to be skipped, even though the new video has a
// checkpoint open at the same index.
TEST_F(PoaProviderTest, ARecordAnsweredAfterAnotherVideoWasSetUpChangesNothing) {
  backend.on("POST", "/api/b2b/poa/checkpoint", test::Reply::never());
  setUp(video("poa-first"), 60);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  async::Task<void> answering = provider->answerCheckpoint(std::nullopt, player);
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsTo("/api/b2b/poa/checkpoint").empty(); }));

  setUp(video("poa-second"), 60);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  player->clearCalls();
  // This lets the first video's answer carry on while the second video's checkpoint is open.
  backend.answerHeld(test::Reply::json(200, Json{{"videoId", "poa-first"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return answering.done(); }));
  EXPECT_TRUE(player->calls().empty()) << "the first video's pass resumes nothing";
  EXPECT_TRUE(provider->isCheckpointActive()) << "the second video's checkpoint stays open";
  EXPECT_FALSE(provider->checkpoints()[0].passed);
}

TEST_F(PoaProviderTest, ACountdownEndingAfterThePlayerWasLetGoClosesAndPlaysNothing) {
  setUp(video("poa-gone"), 60);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  std::weak_ptr<media::FakeMediaPlayer> weak = player;
  // With the fixture's pointer gone, the weak pointer expires only if the provider holds no strong
  // reference.
  player.reset();
  ASSERT_TRUE(weak.expired()) << "the provider must not keep the player";
  clock.advance(30s);
  EXPECT_FALSE(provider->isCheckpointActive());
  EXPECT_EQ(provider->activeCheckpoint(), nullptr);
  // The rewind still rearms the checkpoint even though there is no player left to seek.
  EXPECT_FALSE(provider->checkpoints()[0].triggered);
}

TEST_F(PoaProviderTest, CertificationSendsTheWatchedShareCappedAtAHundredAndTheTickedSeconds) {
  // No video is set up yet, so this must send nothing; the count of two requests below confirms
  // it.
  run(provider->verifyCompletionAndCertify());
  setUp(video("demo-acme-2"), 60);
  watch(0, 29);
  clock.advance(12s);
  run(provider->verifyCompletionAndCertify());
  provider->checkPosition(player, 30);
  run(provider->answerCheckpoint(std::nullopt, player));
  // The furthest point ends at 62 s of a 60 s video, which would be 103.3 %, so the share is
  // capped.
  watch(31, 62);
  run(provider->verifyCompletionAndCertify());

  const auto certifications = requestsTo("/api/b2b/poa/certify");
  ASSERT_EQ(certifications.size(), 2u) << "nothing is sent before a video is set up";
  const Json first = Json::parse(certifications[0].body);
  EXPECT_NEAR(first["watchedPercentage"].get<double>(), 29.0 / 60 * 100, 1e-9);
  EXPECT_EQ(first["totalWatchTimeSeconds"], 12);
  const Json last = Json::parse(certifications[1].body);
  // The share has to be sent as 100.0 and not as the integer 100, while the seconds are sent as an
  // integer.
  EXPECT_TRUE(last["watchedPercentage"].is_number_float());
  EXPECT_EQ(last["watchedPercentage"].get<double>(), 100.0);
  EXPECT_TRUE(last["totalWatchTimeSeconds"].is_number_integer());
}

// From 80 % every position asks for a certification: one request is in
// flight at a time, the figures of the moment it ends follow once (the final
// 100 % among them), and figures already certified are not sent again.
TEST_F(PoaProviderTest, CertificationsGoOneAtATimeAndTheLatestFiguresFollow) {
  // A video of 20 s is below the 30 s that bring a first checkpoint, so nothing interrupts the
  // watching.
  setUp(video("poa-cert"), 20);
  watch(0, 17);
  backend.on("POST", "/api/b2b/poa/certify", test::Reply::never());
  for (int s = 17; s <= 20; ++s) {
    provider->checkPosition(player, s);
    // Detached because the reply is held: awaiting the first call here would never return.
    async::detach(provider->verifyCompletionAndCertify());
  }
  auto sent = [&] { return requestsTo("/api/b2b/poa/certify"); };
  ASSERT_TRUE(test::pumpUntil([&] { return sent().size() == 1; }));
  // The round trip gives a surplus request the chance to arrive before they are counted.
  backend.roundTrip();
  ASSERT_EQ(sent().size(), 1u);
  // The first request carries the figures of second 17, and 17 / 20 is 85 %. The calls at 18, 19
  // and 20 share the one request that follows.
  EXPECT_NEAR(Json::parse(sent()[0].body)["watchedPercentage"].get<double>(), 85.0, 1e-9);
  const test::Reply certified = test::Reply::json(200, Json{{"videoId", "poa-cert"}, {"certified", true}});
  backend.answerHeld(certified);
  ASSERT_TRUE(test::pumpUntil([&] { return sent().size() == 2; }));
  backend.roundTrip();
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(Json::parse(sent()[1].body)["watchedPercentage"].get<double>(), 100.0);
  // From here on the route answers at once, so a surplus request would be counted below instead of
  // hanging the awaited call.
  backend.on("POST", "/api/b2b/poa/certify", certified);
  backend.answerHeld(certified);
  backend.roundTrip();
  test::pumpPending();
  run(provider->verifyCompletionAndCertify());
  backend.roundTrip();
  EXPECT_EQ(sent().size(), 2u) << "the same figures again";
}

// Signing out has to clear the provider entirely: the open checkpoint, the schedule, the video and
// both timers. A reply that was asked for before the sign-out must not bring any of it back.
TEST_F(PoaProviderTest, ASessionChangeStopsBothTimersAndDropsRepliesOfTheFormerSession) {
  setUp(video("poa-session"), 60);
  watch(0, 30);
  ASSERT_TRUE(provider->isCheckpointActive());
  int notified = 0;
  auto listening = provider->addListener([&] { ++notified; });
  run(auth->logout());
  // At least one notification is required; how many a logout causes is left open.
  EXPECT_GE(notified, 1) << "the page takes its popup down";
  EXPECT_FALSE(provider->isCheckpointActive());
  EXPECT_FALSE(provider->isEnabled());
  EXPECT_EQ(provider->videoId(), "");
  EXPECT_TRUE(provider->checkpoints().empty());
  player->clearCalls();
  // Sixty seconds is twice the countdown, so a surviving countdown would have rewound the player
  // and a surviving tick would have counted.
  clock.advance(60s);
  EXPECT_EQ(provider->watchSeconds(), 0);
  EXPECT_TRUE(player->calls().empty());

  // A status read of the former session that answers after a new sign-in.
  backend.on("GET", "/api/b2b/poa/status/poa-held", test::Reply::never());
  signIn();
  async::Task<void> held = provider->initializeVideoPoa(video("poa-held"));
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsTo("/api/b2b/poa/status/poa-held").empty(); }));
  run(auth->logout());
  backend.answerHeld(test::Reply::json(200, Json{{"videoId", "poa-held"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return held.done(); }));
  clock.advance(5s);
  EXPECT_EQ(provider->watchSeconds(), 0);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Checks the demo's own records and not scripted ones: a clip of 60 s gets a single checkpoint at
// 30 s, which carries a question when the video has a quiz and is a presence check otherwise.
TEST_F(PoaProviderTest, TheDemoHasAQuestionAndAPresenceCheckOnMinuteLongClips) {
  VideoService videos(*auth, *live.api);
  const Json list = run(videos.getCompanyVideos());
  std::vector<std::string> attentive;
  for (const auto& record : list) {
    const VideoModel v = VideoModel::fromJson(record);
    if (!v.requiresPoa()) continue;
    attentive.push_back(v.id());
    EXPECT_TRUE(v.url().ends_with("/media/" + v.id() + ".60s.mp4")) << v.url();
    setUp(v, 60);
    ASSERT_EQ(times(), (std::vector<double>{30})) << v.id();
    const auto& checkpoint = provider->checkpoints()[0];
    if (v.id() == "demo-acme-1") {
      ASSERT_TRUE(checkpoint.question.has_value());
      // The index has to be stored as a whole number in the demo's quiz, although the provider
      // would also accept 1.0.
      EXPECT_TRUE((*checkpoint.question)["correctIndex"].is_number_integer()) << checkpoint.question->dump();
    } else {
      EXPECT_FALSE(checkpoint.question.has_value()) << v.id();
    }
  }
  EXPECT_EQ(attentive, (std::vector<std::string>{"demo-acme-1", "demo-acme-2"}));
}

TEST_F(PoaProviderTest, TimeTextsAreTheShortestDecimalThatReadsBack) {
  // Whole numbers keep one decimal and large ones are not written with an exponent, while 181 / 3
  // needs all its digits to read back as the same double. These texts matter because a presence
  // check is recorded under its time, such as "30.0".
  const std::vector<std::pair<double, std::string>> cases = {
      {30, "30.0"}, {0, "0.0"}, {100.5, "100.5"}, {181.0 / 3, "60.333333333333336"}, {1e7, "10000000.0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(PoaProvider::timeText(seconds), text);
}

}  // namespace
}  // namespace quorlen::services
