/*
 * Follows a spaced repetition challenge through three layers: decoding the record, the service
 * that fetches and answers it over HTTP, and the provider that holds it and notifies listeners.
 * The service tells a failed read from one that found nothing, and the provider depends on that: a
 * failure keeps the held challenge, finding nothing empties it. The fixture wires the client
 * classes to a test backend; after signing in, a test can replace a route's reply before it makes
 * the call. The last tests hold replies back, to change the session or destroy the provider while
 * a call waits.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/models/model_decode_error.h"
#include "app/core/models/spaced_repetition_challenge.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/learning/spaced_repetition_provider.h"
#include "app/learning/spaced_repetition_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_spaced_repetition.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

constexpr const char* kActive = "/api/spaced-repetition/active";
constexpr const char* kAnswer = "/api/spaced-repetition/answer";
constexpr const char* kReadError = "Error getting active spaced repetition challenge: ";
constexpr const char* kAnswerError = "Error submitting spaced repetition answer: ";

// Each field differs from its default, so one that gets lost in reading or writing shows up in the
// comparison.
Json fullChallenge() {
  return {{"scheduleId", "s1"},
          {"videoId", "v1"},
          {"videoTitle", "NR-35"},
          {"questionText", "Qual altura?"},
          {"options", {"1 m", "2 m"}},
          {"correctOptionIndex", 1},
          {"explanation", "Acima de 2 m."},
          {"intervalTier", 3}};
}

TEST(SpacedRepetitionChallengeTest, ReadsEveryFieldAndWritesThemBackInOrder) {
  SpacedRepetitionChallenge challenge = SpacedRepetitionChallenge::fromJson(fullChallenge());
  EXPECT_EQ(challenge.scheduleId(), "s1");
  EXPECT_EQ(challenge.options(), (std::vector<std::string>{"1 m", "2 m"}));
  EXPECT_EQ(challenge.correctOptionIndex(), 1);
  EXPECT_EQ(challenge.intervalTier(), 3);
  // Comparing the written texts makes the key order part of the check.
  EXPECT_EQ(challenge.toJson().dump(), fullChallenge().dump());

  // Missing and null keys read as their defaults; the tier defaults to 1.
  SpacedRepetitionChallenge bare =
      SpacedRepetitionChallenge::fromJson(Json{{"questionText", "Q"}, {"options", nullptr}, {"intervalTier", nullptr}});
  // An unknown right option is written as null and not as 0, since 0 would name the first option.
  EXPECT_EQ(bare.toJson().dump(), R"({"scheduleId":"","videoId":"","videoTitle":"","questionText":"Q","options":[],)"
                                  R"("correctOptionIndex":null,"explanation":"","intervalTier":1})");
}

TEST(SpacedRepetitionChallengeTest, AValueOfTheWrongTypeRejectsTheWholeChallenge) {
  // The tier 2.0 is a whole number but a JSON float, and a float is not accepted where an integer
  // is expected.
  const std::vector<std::pair<const char*, Json>> broken = {
      {"tier with a fraction part", {{"intervalTier", 2.0}}},       {"quoted tier", {{"intervalTier", "2"}}},
      {"a number among the options", {{"options", {"a", 2, "c"}}}}, {"options not a list", {{"options", "a"}}},
      {"fractional right option", {{"correctOptionIndex", 1.5}}},   {"numeric schedule id", {{"scheduleId", 7}}},
      {"title as a list", {{"videoTitle", Json::array()}}},
  };
  for (const auto& [name, change] : broken) {
    SCOPED_TRACE(name);
    Json record = fullChallenge();
    // Replaces one key in an otherwise valid record, so the throw below can only come from that
    // value.
    record.update(change);
    EXPECT_THROW(SpacedRepetitionChallenge::fromJson(record), ModelDecodeError);
  }
  EXPECT_THROW(SpacedRepetitionChallenge::fromJson(Json::array()), ModelDecodeError);
}

// The client and the holder against the test backend, signed in as the Acme
// learner. Routes set by a test win over the demo's.
class SpacedRepetitionTest : public ::testing::Test {
 protected:
  // The API client and the auth service need each other: auth is built on the client, and the
  // client gets its session afterwards through setSession.
  SpacedRepetitionTest() {
    test::installSampleData(backend);
    test::installSpacedRepetitionSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    api->setSession(auth.get());
    service = std::make_unique<services::SpacedRepetitionService>(*auth, *api);
    provider = std::make_unique<SpacedRepetitionProvider>(*service);
  }
  // The environment is one object for the whole process, so this backend's address must not stay
  // in it for the next test.
  ~SpacedRepetitionTest() override { DotEnv::instance().reset({}); }

  // login gives nullopt on success. A failed ASSERT leaves only this helper and not the calling
  // test, which would go on without a session.
  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  // Keeps only the requests under the challenge path, so that sign-in traffic does not upset the
  // counts.
  std::vector<test::RecordedRequest> challengeRequests() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path.rfind("/api/spaced-repetition", 0) == 0) found.push_back(r);
    }
    return found;
  }

  // Log lines written since `from` lines.
  std::vector<std::string> linesSince(std::size_t from) const {
    std::vector<std::string> lines = logs.lines();
    // The start is limited to the number of lines: with from at 5 and only 3 lines the result is
    // empty, where an unchecked offset would run past the end.
    return {lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end()};
  }

  // Holds the demo challenge (the learner signed in).
  void holdDemoChallenge() {
    test::await(provider->fetchActiveChallenge());
    ASSERT_TRUE(provider->activeChallenge());
    ASSERT_EQ(provider->activeChallenge()->scheduleId(), "srs-bruno-1");
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  // Its initialiser uses the clock, so the clock has to be declared above it.
  storage::MemorySecureStore secure{clock};
  // Declared in the order they are built. Members are destroyed in reverse, so the provider goes
  // before the service it was built on, and the service before auth and api.
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::SpacedRepetitionService> service;
  std::unique_ptr<SpacedRepetitionProvider> provider;
};

TEST_F(SpacedRepetitionTest, BothCallsSendTheTokenButNeverTheTenantKey) {
  signIn();
  test::await(service->getActiveChallenge());
  // The result is ignored, as only the request that was sent matters here.
  test::await(service->submitAnswer("s1", 2));
  auto requests = challengeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kActive);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].path, kAnswer);
  // The two keys in this order, nothing else.
  EXPECT_EQ(requests[1].body, R"({"scheduleId":"s1","selectedOptionIndex":2})");
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Authorization"), "Bearer demo-token-b2b-user");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("x-api-key"), std::nullopt);
  }
}

TEST_F(SpacedRepetitionTest, SignedOutNothingIsSent) {
  auto read = test::await(service->getActiveChallenge());
  // Being signed out counts as having no challenge, not as a failed read.
  EXPECT_FALSE(read.failed);
  EXPECT_FALSE(read.challenge);
  EXPECT_EQ(test::await(service->submitAnswer("srs-bruno-1", 1)), std::nullopt);
  test::await(provider->fetchActiveChallenge());
  EXPECT_FALSE(provider->activeChallenge());
  backend.roundTrip();
  EXPECT_TRUE(challengeRequests().empty());
}

TEST_F(SpacedRepetitionTest, ActiveChallengeReplies) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool failed;
    bool challenge;
    const char* logged;  // nullptr: no log line at all
  };
  // An empty, blank or null body is a good answer that holds no challenge. An error status fails
  // without a log line, while a body that cannot be decoded or a dropped connection fails with
  // exactly one.
  const std::vector<Case> cases = {
      {"empty body", Reply::text(200, ""), false, false, nullptr},
      {"blanks", Reply::text(200, "  \n "), false, false, nullptr},
      {"null", Reply::text(200, "null", "application/json"), false, false, nullptr},
      {"null with blanks", Reply::text(200, " null ", "application/json"), false, false, nullptr},
      {"an object", Reply::json(200, fullChallenge()), false, true, nullptr},
      {"a list", Reply::text(200, "[]", "application/json"), true, false, kReadError},
      {"malformed", Reply::text(200, "{\"scheduleId\":", "application/json"), true, false, kReadError},
      {"tier 2.0", Reply::json(200, Json{{"intervalTier", 2.0}}), true, false, kReadError},
      {"server error", Reply::json(500, Json{{"error", "boom"}}), true, false, nullptr},
      {"not found", Reply::json(404, Json::object()), true, false, nullptr},
      {"no connection", Reply::closeConnection(), true, false, kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", kActive, c.reply);
    const std::size_t before = logs.lines().size();
    auto read = test::await(service->getActiveChallenge());
    EXPECT_EQ(read.failed, c.failed);
    EXPECT_EQ(read.challenge.has_value(), c.challenge);
    std::vector<std::string> lines = linesSince(before);
    if (!c.logged) {
      // The streamed lines.front() is evaluated only if the expectation fails, which is when there
      // is a line to show.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
  }
}

TEST_F(SpacedRepetitionTest, AnAnswerSucceedsOnlyWithA200Object) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool answered;
    const char* logged;
  };
  // A 201 is turned down even with the body that passes as a 200. As with reading, a refused
  // status is not logged, but an unusable body or a lost connection is.
  const std::vector<Case> cases = {
      {"200 object", Reply::json(200, Json{{"isCorrect", true}}), true, nullptr},
      {"201 object", Reply::json(201, Json{{"isCorrect", true}}), false, nullptr},
      {"500", Reply::json(500, Json{{"error", "boom"}}), false, nullptr},
      {"200 list", Reply::json(200, Json::array()), false, kAnswerError},
      {"200 malformed", Reply::text(200, "{", "application/json"), false, kAnswerError},
      {"no connection", Reply::closeConnection(), false, kAnswerError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", kAnswer, c.reply);
    const std::size_t before = logs.lines().size();
    auto reply = test::await(service->submitAnswer("s1", 0));
    EXPECT_EQ(reply.has_value(), c.answered);
    std::vector<std::string> lines = linesSince(before);
    if (!c.logged) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
  }
}

TEST_F(SpacedRepetitionTest, AFailedFetchKeepsTheHeldChallengeAndNoChallengeEmptiesIt) {
  signIn();
  holdDemoChallenge();
  // Four ways to fail: an error status, a dropped connection, a body that is not an object and a
  // record with a wrong type in it. After each one the old challenge must still be held and the
  // loading state must have ended.
  for (Reply failure : {Reply::json(500, Json::object()), Reply::closeConnection(),
                        Reply::text(200, "[]", "application/json"), Reply::json(200, Json{{"options", {1}}})}) {
    backend.on("GET", kActive, failure);
    test::await(provider->fetchActiveChallenge());
    ASSERT_TRUE(provider->activeChallenge());
    EXPECT_EQ(provider->activeChallenge()->scheduleId(), "srs-bruno-1");
    EXPECT_FALSE(provider->isLoading());
  }
  // null is a successful read without a challenge, so this time the held one goes.
  backend.on("GET", kActive, Reply::text(200, "null", "application/json"));
  test::await(provider->fetchActiveChallenge());
  EXPECT_FALSE(provider->activeChallenge());
}

TEST_F(SpacedRepetitionTest, EachCallAnnouncesItsStartAndItsEnd) {
  signIn();
  std::vector<std::pair<bool, bool>> seen;  // loading, challenge held
  ui::ListenerHandle listener(provider->addListener(
      [&] { seen.emplace_back(provider->isLoading(), provider->activeChallenge().has_value()); }));

  // Without a challenge an answer does nothing at all.
  EXPECT_EQ(test::await(provider->answerChallenge(0)), std::nullopt);
  backend.roundTrip();
  EXPECT_TRUE(challengeRequests().empty());
  EXPECT_TRUE(seen.empty());

  test::await(provider->fetchActiveChallenge());
  // The challenge is stored before the second notice, so a listener sees the end of loading and
  // the new challenge together.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));

  seen.clear();
  auto reply = test::await(provider->answerChallenge(1));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["isCorrect"], true);
  // Answering keeps the challenge; only clearing drops it.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
  EXPECT_EQ(provider->activeChallenge()->scheduleId(), "srs-bruno-1");

  seen.clear();
  provider->clearActiveChallenge();
  // Clearing is announced once, with no loading phase, and the challenge is already gone when the
  // listener runs.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

TEST_F(SpacedRepetitionTest, TheDemoRetiresAnAnsweredChallenge) {
  signIn();
  holdDemoChallenge();
  // Option 3 is wrong, the right one being 1, yet the answer still uses up the schedule.
  auto reply = test::await(provider->answerChallenge(3));
  ASSERT_TRUE(reply);
  // Plain nlohmann::json sorts its keys, so the order they are listed in does not matter. The
  // explanation can be read from the provider because it still holds the challenge after the
  // answer.
  const nlohmann::json expected = {
      {"isCorrect", false}, {"correctOptionIndex", 1}, {"explanation", provider->activeChallenge()->explanation()}};
  EXPECT_EQ(*reply, expected);
  // The same schedule again: gone.
  EXPECT_EQ(test::await(provider->answerChallenge(1)), std::nullopt);
  test::await(provider->fetchActiveChallenge());
  EXPECT_FALSE(provider->activeChallenge());

  // Another learner has none from the start.
  signIn("carla@acme.demo");
  auto read = test::await(service->getActiveChallenge());
  EXPECT_FALSE(read.failed);
  EXPECT_FALSE(read.challenge);
}

TEST_F(SpacedRepetitionTest, ASessionChangeDropsTheChallengeAndLateReplies) {
  signIn();
  holdDemoChallenge();

  // Both replies are held back so that the session can change while the calls are waiting.
  backend.on("GET", kActive, Reply::never());
  backend.on("POST", kAnswer, Reply::never());
  const std::size_t before = backend.requestCount();
  // The calls send their requests without being awaited. Awaiting them here would not finish,
  // because no reply comes until answerHeld.
  auto fetch = provider->fetchActiveChallenge();
  auto answer = provider->answerChallenge(1);
  // Both requests must be at the backend before the logout, or the test would not cover replies
  // that arrive late.
  ASSERT_TRUE(backend.waitForRequests(before + 2));
  ASSERT_TRUE(provider->isLoading());

  int notified = 0;
  ui::ListenerHandle listener(provider->addListener([&] { ++notified; }));
  test::await(auth->logout());
  EXPECT_GE(notified, 1);
  EXPECT_FALSE(provider->activeChallenge());
  EXPECT_FALSE(provider->isLoading());

  // Another user signs in; then the first user's replies come in.
  signIn("carla@acme.demo");
  // Counting starts again here, so that a notice from the logout or the new sign-in is not taken
  // for one caused by the late replies.
  notified = 0;
  // One reply answers both held requests. An object with status 200 would be a success for either
  // call, so the nullopt and the empty provider below are due to the session change alone.
  backend.answerHeld(Reply::json(200, fullChallenge()));
  test::await(fetch);
  EXPECT_EQ(test::await(answer), std::nullopt);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(provider->activeChallenge());
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(SpacedRepetitionTest, AHolderGoneBeforeTheReplyIsLeftAlone) {
  signIn();
  holdDemoChallenge();
  backend.on("POST", kAnswer, Reply::never());
  const std::size_t before = backend.requestCount();
  auto answer = provider->answerChallenge(1);
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  // Only the provider goes away; the service, auth and client stay alive in the fixture. The
  // waiting call must notice this when it resumes and must not touch the provider's members.
  provider.reset();
  backend.answerHeld(Reply::json(200, Json{{"isCorrect", true}}));
  // The reply is a good one, so it is the missing provider that turns the result into nullopt.
  EXPECT_EQ(test::await(answer), std::nullopt);
}

}  // namespace
}  // namespace quorlen::app
