/*
 * Drives the rankings, badges and congratulations from the state holder through the service and
 * HTTP client to a test backend, and checks both the requests sent and the state left behind. A
 * test signs in, lets the sample data fill the holder, then adds a route that overrides the sample
 * one and fetches again. Failed fetches must keep the old data and set an error or a flag, whereas
 * a session change must clear it all. Replies can also be held back, to test what happens when
 * they arrive after a sign-out or after the holder is gone.
 */
#include "app/account/gamification_provider.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/gamification_service.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_gamification.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

// Expected whenever a ranking fetch yields no usable reply: an error status, a broken connection,
// a body of the wrong kind, or no session. Content that can't be read inside a well-formed reply
// gives a different message, followed by details.
constexpr const char* kRankingFailed = "Erro ao processar dados de ranking.";

// The client and the holder against the test backend's Acme rankings, signed
// in as the Acme learner. Routes added by a test win over the demo's.
class GamificationTest : public ::testing::Test {
 protected:
  // The backend comes first because its address goes into the settings. The API client and the
  // auth service need each other: auth is built on the client, and only then can the client be
  // given its session. The service and the holder follow, each built on the one before.
  GamificationTest() {
    test::installSampleData(backend);
    test::installGamificationSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    api->setSession(auth.get());
    service = std::make_unique<services::GamificationService>(*auth, *api);
    provider = std::make_unique<GamificationProvider>(*service);
  }
  // The settings are one shared instance, so they are emptied to keep this backend's address from
  // reaching the next test.
  ~GamificationTest() override { DotEnv::instance().reset({}); }

  // A failed assertion here leaves only this helper; the calling test runs on, and its own checks
  // then fail too. A successful login returns no value, as what login returns is its error.
  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  // Leaves out other traffic such as the login, so that tests can count ranking, badge and
  // congratulation requests alone. The result is a copy and doesn't grow with later requests.
  std::vector<test::RecordedRequest> gamificationRequests() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path.rfind("/api/gamification", 0) == 0) found.push_back(r);
    }
    return found;
  }

  // The order of the members matters, as they are destroyed in reverse: whatever was built on
  // another member goes before it, the holder first and the log capture last.
  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::GamificationService> service;
  std::unique_ptr<GamificationProvider> provider;
};

TEST_F(GamificationTest, EveryCallSendsTheTokenAndContentTypeButNeverTheTenantKey) {
  signIn();
  struct Case {
    const char* name;
    // Kept as a function so that the request starts inside the loop, after the requests so far
    // have been counted.
    std::function<async::Task<void>()> call;
    const char* method;
    const char* path;
    std::string query;
    std::string body;
  };
  // An empty body means that the body isn't checked. In the last case the space becomes "+" and
  // the ampersand "%26", so the period can't break off and start a second parameter.
  std::vector<Case> cases = {
      {"default leaderboard", [&] { return provider->fetchLeaderboard(); }, "GET", "/api/gamification/leaderboard",
       "type=monthly", ""},
      {"total leaderboard", [&] { return provider->fetchLeaderboard("total"); }, "GET", "/api/gamification/leaderboard",
       "type=total", ""},
      {"departments", [&] { return provider->fetchDepartmentLeaderboard("total"); }, "GET",
       "/api/gamification/leaderboard/departments", "type=total", ""},
      {"badges", [&] { return provider->fetchBadges(); }, "GET", "/api/gamification/badges", "", ""},
      {"congratulation", [&]() -> async::Task<void> { co_await provider->congratulateColleague("b2b-mgr"); }, "POST",
       "/api/gamification/congratulate", "", R"({"recipientId":"b2b-mgr"})"},
      // The period goes in as given, encoded as a query value.
      {"odd period", [&] { return provider->fetchLeaderboard("a b&c"); }, "GET", "/api/gamification/leaderboard",
       "type=a+b%26c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = gamificationRequests().size();
    test::await(c.call());
    auto requests = gamificationRequests();
    // Exactly one more request, so a call that sent a duplicate or nothing would stop here, before
    // the last entry is looked at.
    ASSERT_EQ(requests.size(), before + 1);
    const test::RecordedRequest& r = requests.back();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.header("Authorization"), "Bearer demo-token-b2b-user");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("x-api-key"), std::nullopt);
    if (!c.body.empty()) {
      // Compared as parsed JSON, so spacing doesn't matter.
      EXPECT_EQ(Json::parse(r.body), Json::parse(c.body));
    }
  }
}

TEST_F(GamificationTest, SignedOutNothingIsSent) {
  EXPECT_EQ(test::await(service->getLeaderboard("monthly")), std::nullopt);
  EXPECT_EQ(test::await(service->getDepartmentLeaderboard("monthly")), std::nullopt);
  // Without a session badges come back as an empty list, while the rankings come back as no value.
  // That is why the holder below reports an error for the ranking but no failure for the badges.
  auto badges = test::await(service->getBadges());
  ASSERT_TRUE(badges.has_value());
  EXPECT_TRUE(badges->empty());
  EXPECT_FALSE(test::await(service->congratulateColleague("b2b-mgr")));

  test::await(provider->fetchLeaderboard());
  EXPECT_EQ(provider->error(), kRankingFailed);
  EXPECT_FALSE(provider->isLoading());
  test::await(provider->fetchBadges());
  EXPECT_TRUE(provider->badges().empty());
  EXPECT_FALSE(provider->badgesFailed());

  // Goes to the backend and back before looking at the record, so that the check for no requests
  // isn't made too early.
  backend.roundTrip();
  EXPECT_TRUE(gamificationRequests().empty());
}

TEST_F(GamificationTest, LeaderboardResults) {
  signIn();
  test::await(provider->fetchLeaderboard("total"));
  ASSERT_EQ(provider->error(), "");
  const std::size_t demoSize = provider->leaderboard().size();
  // The cases below leave lists of 0 or 1 entries, so a larger sample list makes "kept" and
  // "replaced" distinguishable by size. The rank and points must be above 0 for the same reason.
  ASSERT_GT(demoSize, 4u);
  const std::string leader = provider->leaderboard().front().id();
  const std::int64_t demoRank = provider->userRank();
  const std::int64_t demoXp = provider->userXp();
  ASSERT_GT(demoRank, 0);
  ASSERT_GT(demoXp, 0);

  struct Case {
    const char* name;
    test::Reply reply;
    std::string error;  // "" for none; else its start
    std::size_t size;   // of the list afterwards
    std::int64_t rank;
    std::int64_t xp;
  };
  Json stranger = {{"_id", "x"}, {"username", "x"}, {"monthlyXp", 1}, {"totalXp", 2}};
  // A reply is taken over in the order list, rank, points. With points of 12.5 the list of one and
  // rank 7 are already in place when reading fails, and only the points stay old. A bad user
  // record fails while the list is being read, so the rank 9 after it is never stored.
  std::vector<Case> cases = {
      {"server error keeps the old ranking", test::Reply::json(500, Json{{"error", "boom"}}), kRankingFailed, demoSize,
       demoRank, demoXp},
      {"not an object", test::Reply::json(200, Json::array()), kRankingFailed, demoSize, demoRank, demoXp},
      {"wrong type of points: list and rank already stored",
       test::Reply::json(200, Json{{"leaderboard", Json::array({stranger})}, {"userRank", 7}, {"userXp", 12.5}}),
       "Erro ao carregar ranking: ", 1, 7, demoXp},
      {"wrong user record: nothing replaced",
       test::Reply::json(200, Json{{"leaderboard", Json::array({Json{{"_id", 5}}})}, {"userRank", 9}}),
       "Erro ao carregar ranking: ", demoSize, demoRank, demoXp},
      {"empty ranking with rank and points",
       test::Reply::json(200, Json{{"leaderboard", Json::array()}, {"userRank", 3}, {"userXp", 120}}), "", 0, 3, 120},
      {"missing fields read as empty and 0", test::Reply::json(200, Json::object()), "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the demo ranking.
    backend.reset();
    // The reset took the sample routes away along with the previous case's reply, so they are put
    // back before the refetch.
    test::installSampleData(backend);
    test::installGamificationSampleData(backend);
    test::await(provider->fetchLeaderboard("total"));
    // Makes sure that the refetch really undid the last case; otherwise a "kept" value could be a
    // leftover from it.
    ASSERT_EQ(provider->leaderboard().size(), demoSize);
    ASSERT_EQ(provider->userXp(), demoXp);

    backend.on("GET", "/api/gamification/leaderboard", c.reply);
    test::await(provider->fetchLeaderboard("total"));
    if (c.error.empty()) {
      EXPECT_EQ(provider->error(), "");
    } else {
      // Only the start is compared, since the text after it depends on what went wrong while
      // reading.
      EXPECT_EQ(provider->error().rfind(c.error, 0), 0u) << provider->error();
    }
    EXPECT_EQ(provider->leaderboard().size(), c.size);
    // The size alone could match by chance, so the leader's id confirms that this is still the
    // sample list.
    if (c.size == demoSize) {
      EXPECT_EQ(provider->leaderboard().front().id(), leader);
    }
    EXPECT_EQ(provider->userRank(), c.rank);
    EXPECT_EQ(provider->userXp(), c.xp);
    EXPECT_FALSE(provider->isLoading());
  }
}

TEST_F(GamificationTest, DemoRankingHidesWhoAskedNotToBeShown) {
  signIn();
  test::await(provider->fetchLeaderboard("monthly"));
  ASSERT_EQ(provider->error(), "");
  const auto& board = provider->leaderboard();
  // Compares neighbours, so the board must fall or stay level from top to bottom; equal points are
  // allowed.
  for (std::size_t i = 1; i < board.size(); ++i) EXPECT_GE(board[i - 1].monthlyXp(), board[i].monthlyXp());
  auto own = std::find_if(board.begin(), board.end(), [](const UserModel& u) { return u.id() == "b2b-user"; });
  ASSERT_NE(own, board.end());
  // Ranks count from 1: a user at index 0 of the board has rank 1.
  EXPECT_EQ(provider->userRank(), own - board.begin() + 1);
  EXPECT_EQ(provider->userXp(), own->monthlyXp());
  auto hidden = std::find_if(board.begin(), board.end(), [](const UserModel& u) { return u.id() == "b2b-iris"; });
  // Someone who asked to be hidden keeps their row and id, so the ranks of the others don't shift;
  // only the name and the picture are withheld.
  ASSERT_NE(hidden, board.end());
  EXPECT_EQ(hidden->fullName(), "Colaborador Anônimo");
  EXPECT_EQ(hidden->profilePicture(), std::nullopt);
}

TEST_F(GamificationTest, DepartmentResults) {
  signIn();
  test::await(provider->fetchDepartmentLeaderboard("monthly"));
  ASSERT_EQ(provider->error(), "");
  // A copy, so it still holds the sample data after the holder's own list has been replaced.
  const std::vector<nlohmann::json> demo = provider->departmentLeaderboard();
  ASSERT_FALSE(demo.empty());
  // The people without a department come as an entry without a name.
  EXPECT_TRUE(std::any_of(demo.begin(), demo.end(), [](const auto& d) { return !d.contains("department"); }));

  struct Case {
    const char* name;
    test::Reply reply;
    std::string error;
    bool kept;
  };
  // Unlike in the user ranking, no failure here leaves a partly stored result: all four keep the
  // old list in full. Only the empty list, a valid answer, replaces it.
  std::vector<Case> cases = {
      {"server error", test::Reply::json(500, Json{{"error", "boom"}}), kRankingFailed, true},
      {"no connection", test::Reply::closeConnection(), kRankingFailed, true},
      {"not a list", test::Reply::json(200, Json::object()), kRankingFailed, true},
      {"an entry that is not an object", test::Reply::json(200, Json::array({1})),
       "Erro ao carregar ranking de setores: ", true},
      {"an empty list is no failure", test::Reply::json(200, Json::array()), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    test::installSampleData(backend);
    test::installGamificationSampleData(backend);
    test::await(provider->fetchDepartmentLeaderboard("monthly"));
    // Every case must start from the full sample list, or "kept" would prove nothing.
    ASSERT_EQ(provider->departmentLeaderboard(), demo);

    backend.on("GET", "/api/gamification/leaderboard/departments", c.reply);
    test::await(provider->fetchDepartmentLeaderboard("monthly"));
    if (c.error.empty()) {
      EXPECT_EQ(provider->error(), "");
    } else {
      EXPECT_EQ(provider->error().rfind(c.error, 0), 0u) << provider->error();
    }
    if (c.kept) {
      EXPECT_EQ(provider->departmentLeaderboard(), demo);
    } else {
      EXPECT_TRUE(provider->departmentLeaderboard().empty());
    }
  }
}

TEST_F(GamificationTest, BadgesTellAFailureFromAnEmptyList) {
  signIn();
  test::await(provider->fetchBadges());
  ASSERT_EQ(provider->badges().size(), 8u);
  // Locked badges are listed as well: three of the eight are unlocked.
  EXPECT_EQ(std::count_if(provider->badges().begin(), provider->badges().end(),
                          [](const BadgeModel& b) { return b.isUnlocked(); }),
            3);
  EXPECT_FALSE(provider->badgesFailed());

  // A server error, an object in place of the list, and a badge whose isUnlocked is a string. Each
  // must raise the flag and leave the eight badges as they were. No reset is needed in between,
  // because the newest route wins.
  for (test::Reply failure : {test::Reply::json(500, Json{{"error", "boom"}}), test::Reply::json(200, Json::object()),
                              test::Reply::json(200, Json::array({Json{{"isUnlocked", "yes"}}}))}) {
    backend.on("GET", "/api/gamification/badges", failure);
    test::await(provider->fetchBadges());
    EXPECT_EQ(provider->badges().size(), 8u);
    EXPECT_TRUE(provider->badgesFailed());
    EXPECT_FALSE(provider->isLoading());
  }

  backend.on("GET", "/api/gamification/badges", test::Reply::json(200, Json::array()));
  test::await(provider->fetchBadges());
  // Here the list does go empty, and the flag left by the last failure is cleared.
  EXPECT_TRUE(provider->badges().empty());
  EXPECT_FALSE(provider->badgesFailed());
}

TEST_F(GamificationTest, CongratulationIsConfirmedOnlyByA200) {
  signIn();
  EXPECT_TRUE(test::await(provider->congratulateColleague("b2b-mgr")));
  // The sample backend doesn't accept an unknown recipient, and that refusal must come back as
  // false.
  EXPECT_FALSE(test::await(provider->congratulateColleague("nobody")));
  // The body says ok, but the status alone decides, and 201 isn't 200.
  backend.on("POST", "/api/gamification/congratulate", test::Reply::json(201, Json{{"ok", true}}));
  EXPECT_FALSE(test::await(provider->congratulateColleague("b2b-mgr")));
  // A broken connection also ends in false and must not escape as an exception.
  backend.on("POST", "/api/gamification/congratulate", test::Reply::closeConnection());
  EXPECT_FALSE(test::await(provider->congratulateColleague("b2b-mgr")));
}

TEST_F(GamificationTest, AFetchAnnouncesItsStartAndItsEnd) {
  signIn();
  backend.on("GET", "/api/gamification/leaderboard", test::Reply::json(500, Json::object()));
  // Leaves an error behind on purpose, so that the next fetch has something to clear. The listener
  // is added only afterwards and doesn't see this one.
  test::await(provider->fetchLeaderboard());
  ASSERT_EQ(provider->error(), kRankingFailed);

  std::vector<std::pair<bool, std::string>> seen;
  ui::ListenerHandle listener(
      provider->addListener([&] { seen.emplace_back(provider->isLoading(), provider->error()); }));
  backend.on("GET", "/api/gamification/leaderboard", test::Reply::json(200, Json::object()));
  test::await(provider->fetchLeaderboard());
  // Exactly two announcements: at the start loading is on and the old error is already gone, at
  // the end loading is off. A third one, or an error cleared late, would show here.
  std::vector<std::pair<bool, std::string>> expected = {{true, ""}, {false, ""}};
  EXPECT_EQ(seen, expected);
}

TEST_F(GamificationTest, ASessionChangeEmptiesEverythingAndDropsLateReplies) {
  signIn();
  test::await(provider->fetchLeaderboard());
  test::await(provider->fetchDepartmentLeaderboard("monthly"));
  test::await(provider->fetchBadges());
  ASSERT_FALSE(provider->leaderboard().empty());
  ASSERT_FALSE(provider->departmentLeaderboard().empty());
  ASSERT_FALSE(provider->badges().empty());

  // Replies that arrive only after the sign-out.
  backend.on("GET", "/api/gamification/leaderboard", test::Reply::never());
  backend.on("GET", "/api/gamification/badges", test::Reply::never());
  std::size_t before = backend.requestCount();
  // Both fetches are started but not awaited, so they stay open across the sign-out.
  auto leaderboard = provider->fetchLeaderboard("total");
  auto badges = provider->fetchBadges();
  // The sign-out must happen while both requests are with the backend; without this wait it could
  // overtake them and there would be no late reply to test.
  ASSERT_TRUE(backend.waitForRequests(before + 2));
  ASSERT_TRUE(provider->isLoading());

  int notified = 0;
  ui::ListenerHandle listener(provider->addListener([&] { ++notified; }));
  // Nothing is called on the holder itself; it has to learn of the sign-out from the session and
  // tell its listeners.
  test::await(auth->logout());
  EXPECT_GE(notified, 1);
  EXPECT_TRUE(provider->leaderboard().empty());
  EXPECT_TRUE(provider->departmentLeaderboard().empty());
  EXPECT_TRUE(provider->badges().empty());
  EXPECT_EQ(provider->userRank(), 0);
  EXPECT_EQ(provider->userXp(), 0);
  // Loading ends with the session, although neither request has been answered yet.
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->error(), "");

  // Another user signs in; then the first user's replies come in.
  signIn("carla@acme.demo");
  // Starts the count again, as the sign-out and the new sign-in may have notified; from here on
  // only the late replies could.
  notified = 0;
  // A perfectly valid ranking for the first user. If it were stored, the second user would see
  // rank 4 and 950 points that aren't theirs.
  Json late = {{"leaderboard", Json::array({Json{{"_id", "b2b-user"}, {"username", "bruno"}, {"totalXp", 950}}})},
               {"userRank", 4},
               {"userXp", 950}};
  backend.answerHeld(test::Reply::json(200, late));
  test::await(leaderboard);
  test::await(badges);
  // The late replies must not even notify, since a listener would redraw for nothing.
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(provider->leaderboard().empty());
  EXPECT_TRUE(provider->badges().empty());
  EXPECT_EQ(provider->userRank(), 0);
  EXPECT_EQ(provider->userXp(), 0);
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(GamificationTest, AHolderGoneBeforeTheReplyIsLeftAlone) {
  signIn();
  backend.on("GET", "/api/gamification/leaderboard", test::Reply::never());
  std::size_t before = backend.requestCount();
  auto task = provider->fetchLeaderboard();
  // The holder must go while its fetch is waiting for the reply, so the request has to arrive
  // first.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  provider.reset();
  backend.answerHeld(test::Reply::json(200, Json{{"leaderboard", Json::array()}, {"userRank", 1}, {"userXp", 1}}));
  // There is no state left to check. The fetch has to run to its end without touching the
  // destroyed holder.
  test::await(task);
}

}  // namespace
}  // namespace quorlen::app
