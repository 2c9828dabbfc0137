/*
 * Runs a profile provider, wired to the API, sign-in, video and shop services, against a test
 * backend, and checks which requests go out, what is kept afterwards and how often listeners are
 * told. The fixture builds the chain of services and hooks in a listener. A test then signs in if
 * it needs a session, replaces single backend replies, loads a profile and reads the getters.
 * Checks on requests or notifications count from the last forget(), which therefore has to come
 * after the sign-in and before the load. The rules tested are that a failed read keeps the old
 * data with a failure flag and its owner's id, and that a change of session clears the data.
 */
#include "app/account/profile_provider.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/ecommerce_service.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "platform/async/fake_clock.h"
#include "platform/log/log.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/listener_handle.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_feed.h"
#include "tests/backend/sample_data_profile.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::RecordedRequest;
using test::Reply;

// The account most tests sign in with, and the id, bearer token and tenant key expected in its
// paths and headers. They have to match the installed sample data.
constexpr const char* kLearnerEmail = "bruno@acme.demo";
constexpr const char* kLearner = "b2b-user";
constexpr const char* kLearnerToken = "demo-token-b2b-user";
constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";

// The provider with the real services against the demo backend; the shop
// service is reached through the locator, as in the program. Counts the
// provider's notifications.
class ProfileProviderTest : public ::testing::Test {
 protected:
  // The order matters. The base URL is in DotEnv before a service is built, so a service finds the
  // test backend whenever it reads the setting.
  ProfileProviderTest() {
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    test::installFeedSampleData(backend);
    test::installProfileSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    // The two services need each other: the sign-in service takes the API service in its
    // constructor, so the API service can get its session only afterwards.
    api->setSession(auth.get());
    videos = std::make_unique<services::VideoService>(*auth, *api);
    // The locator is shared by the tests of this process, so it is emptied before this test's shop
    // service goes in.
    sl().reset();
    sl().registerInstance<services::EcommerceService>(std::make_shared<services::EcommerceService>(*auth, *api));
    provider = std::make_unique<ProfileProvider>(*api, *auth, *videos);
    // The loading flag is read inside the notification, because its value at that moment is what a
    // listener would show.
    listening = provider->addListener([this] {
      ++notifications;
      loadingSeen.push_back(provider->isLoading());
    });
  }
  // The listener captures this fixture, so it goes first. The provider and the locator's shop
  // service were built on members that are destroyed only after this body has run, so both are let
  // go here.
  ~ProfileProviderTest() override {
    listening.disconnect();
    provider.reset();
    sl().reset();
    DotEnv::instance().reset({});
  }

  // login() answers with no value on success. On failure the captured log is printed along with
  // the error.
  void signIn(const char* email = kLearnerEmail) {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  // Returns only when the load has ended. Tests that need a load still under way call
  // loadProfile() themselves and keep its task.
  void load(std::optional<std::string> userId, bool isB2B) {
    test::await(provider->loadProfile(std::move(userId), isB2B));
  }

  // Forgets what was asked so far and how often the provider notified.
  void forget() {
    backend.roundTrip();
    notifications = 0;
    loadingSeen.clear();
    // The backend's record is a running total that is not cleared, so the present count is
    // remembered. recent() slices from it, and waits for n further requests ask for recordedBefore
    // + n.
    recordedBefore = backend.requestCount();
  }

  // A copy of the requests after the last forget(). Without a forget() the baseline is 0 and the
  // whole record comes back, sign-in included.
  std::vector<RecordedRequest> recent() const {
    auto all = backend.requests();
    return std::vector<RecordedRequest>(all.begin() + static_cast<long>(recordedBefore), all.end());
  }

  // Compares the path alone, not the method or the query. Paths are recorded percent-encoded, so
  // an id with special characters has to be given in that form.
  std::vector<RecordedRequest> recentTo(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (auto& r : recent()) {
      if (r.path == path) found.push_back(r);
    }
    return found;
  }

  // The redaction mark counts as well as the token itself: it shows that something was handed to
  // the log that had to be struck out.
  bool logsShowToken() const {
    const std::string all = logs.joined();
    return all.find(kLearnerToken) != std::string::npos || all.find(log::kRedacted) != std::string::npos;
  }

  // Members are built in this order and destroyed in reverse, so each stands after the ones it is
  // built on. With the log capture first, it also covers the construction and the teardown of the
  // services.
  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::VideoService> videos;
  std::unique_ptr<ProfileProvider> provider;
  ui::ListenerHandle listening;
  int notifications = 0;
  // The loading flag at each notification, in order. A load that notifies only at its start and
  // end leaves true, false.
  std::vector<bool> loadingSeen;
  std::size_t recordedBefore = 0;
};

// Which of the program's headers a request carries.
enum class Sent { Nothing, Token, TokenAndKey };

// Checks absent headers as strictly as present ones: a request without a session may not even
// carry a content type, and the tenant key may appear only where the token goes with it. The trace
// names the request, since callers check many in a loop.
void expectHeaders(const RecordedRequest& r, Sent sent) {
  SCOPED_TRACE(r.method + " " + r.path + "?" + r.query);
  if (sent == Sent::Nothing) {
    EXPECT_EQ(r.header("Content-Type"), std::nullopt);
    EXPECT_EQ(r.header("Authorization"), std::nullopt);
  } else {
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kLearnerToken);
  }
  if (sent == Sent::TokenAndKey) {
    EXPECT_EQ(r.header("x-api-key"), kTenantKey);
  } else {
    EXPECT_EQ(r.header("x-api-key"), std::nullopt);
  }
}

// The rows share one provider and run in order. Those without a session come first, because
// nothing here signs out again.
TEST_F(ProfileProviderTest, EachLoadAsksForWhatItsProfileNeedsWithItsOwnHeaders) {
  struct Expected {
    std::string path;
    std::string query;
    Sent sent;
  };
  struct Case {
    const char* what;
    bool signedIn;
    std::optional<std::string> userId;
    bool isB2B;
    std::vector<Expected> requests;
    int notifications;
  };
  // The five further reads of a signed-in user's own b2b profile. The two on /videos differ only
  // in their query, and they alone carry the tenant key.
  const std::vector<Expected> learnerLists = {
      {"/videos", "filter=assigned", Sent::TokenAndKey},
      {"/videos", "", Sent::TokenAndKey},
      {"/history/b2b-user", "", Sent::Token},
      {"/api/b2b/certificates", "", Sent::Token},
      {"/ecommerce/my-vouchers", "", Sent::Token},
  };
  // Takes the first list by value, so the shared list stays unchanged for the next row. One
  // request plus the five lists makes 6, three plus the five makes 8.
  auto with = [](std::vector<Expected> a, const std::vector<Expected>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Giving one's own id instead of none adds the public profile and the follow status to the same
  // lists. For another user the b2b flag adds nothing. Signed out without an id, nothing is
  // requested, yet the start and the end are still notified.
  const std::vector<Case> cases = {
      {"signed out, own", false, std::nullopt, true, {}, 2},
      {"signed out, another user",
       false,
       "social-user",
       false,
       // Without a session the follow state is not asked for.
       {{"/videos/user/social-user", "", Sent::Nothing}, {"/users/social-user", "", Sent::Nothing}},
       2},
      // An id stays one path segment.
      {"signed out, an id with a slash",
       false,
       "a/b é",
       false,
       {{"/videos/user/a%2Fb%20%C3%A9", "", Sent::Nothing}, {"/users/a%2Fb%20%C3%A9", "", Sent::Nothing}},
       2},
      {"own b2b without id", true, std::nullopt, true,
       with({{"/videos/user/b2b-user", "", Sent::Nothing}}, learnerLists),
       // Start, the vouchers, end.
       3},
      {"own b2b with own id", true, kLearner, true,
       with({{"/videos/user/b2b-user", "", Sent::Nothing},
             {"/users/b2b-user", "", Sent::Nothing},
             {"/social/status/b2b-user", "", Sent::Token}},
            learnerLists),
       3},
      {"another user in b2b",
       true,
       "b2b-mgr",
       true,
       {{"/videos/user/b2b-mgr", "", Sent::Nothing},
        {"/users/b2b-mgr", "", Sent::Nothing},
        {"/social/status/b2b-mgr", "", Sent::Token}},
       2},
      {"own, not b2b", true, std::nullopt, false, {{"/videos/user/b2b-user", "", Sent::Nothing}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Signing in comes before forget(), so neither its request nor a notification it may cause is
    // counted for the row. Later rows find the session still there.
    if (c.signedIn && !auth->isAuthenticated()) signIn();
    forget();
    load(c.userId, c.isB2B);
    backend.roundTrip();

    std::vector<RecordedRequest> sent = recent();
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& r : sent) got.emplace_back(r.method, r.path, r.query);
    std::vector<std::tuple<std::string, std::string, std::string>> wanted;
    for (const auto& e : c.requests) wanted.emplace_back("GET", e.path, e.query);
    // The order in which the reads go out is not part of the expectation. Sorting both sides
    // ignores it but still shows a missing, an extra or a doubled request.
    std::sort(got.begin(), got.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(got, wanted);
    for (const auto& e : c.requests) {
      for (const auto& r : sent) {
        // The query has to match too, or the assigned and the company read of /videos could not be
        // told apart.
        if (r.path == e.path && r.query == e.query) expectHeaders(r, e.sent);
      }
    }
    EXPECT_EQ(notifications, c.notifications);
    // Stops here if nothing was notified, because front() and back() need a non-empty vector.
    ASSERT_FALSE(loadingSeen.empty());
    EXPECT_TRUE(loadingSeen.front());
    EXPECT_FALSE(loadingSeen.back());
    EXPECT_FALSE(provider->isLoading());
  }
  EXPECT_FALSE(logsShowToken());
}

// Loads the learner's own profile and then another user's with the same provider, so the second
// half also shows that the new profile replaces what the first load left.
TEST_F(ProfileProviderTest, TheDemoLearnerSeesHisTrainingAndAnotherUsersPublicProfile) {
  signIn();
  load(std::nullopt, true);
  EXPECT_EQ(provider->userVideosUserId(), kLearner);
  EXPECT_FALSE(provider->userVideos().empty());
  std::vector<std::string> assigned;
  for (const auto& v : provider->assignedVideos()) assigned.push_back(v.id());
  EXPECT_EQ(assigned, (std::vector<std::string>{"demo-acme-1", "demo-acme-2", "demo-acme-5", "demo-acme-6"}));
  EXPECT_FALSE(provider->companyVideos().empty());
  // The size is asserted rather than expected because the lines below index into the list.
  ASSERT_EQ(provider->userHistory().size(), 3u);
  ASSERT_TRUE(provider->userHistory()[1].videoDetails.has_value());
  EXPECT_EQ(provider->userHistory()[1].videoDetails->id(), "demo-acme-3");
  EXPECT_EQ(provider->userHistory()[1].entry["completionRate"], 1.0);
  ASSERT_EQ(provider->certificates().size(), 3u);
  int poa = 0;
  // rfind() with start 0 can match only at the beginning, so this is a prefix test. A tag \"PoA:
  // x\" gives position 0 and adds 1, while any other tag gives npos and adds 0.
  for (const auto& c : provider->certificates()) poa += c["tagName"].get<std::string>().rfind("PoA: ", 0) == 0;
  EXPECT_EQ(poa, 1);
  EXPECT_EQ(provider->myVouchers().size(), 1u);
  for (bool failed : {provider->userVideosFailed(), provider->assignedVideosFailed(), provider->companyVideosFailed(),
                      provider->userHistoryFailed(), provider->certificatesFailed(), provider->myVouchersFailed()}) {
    EXPECT_FALSE(failed);
  }
  // A load without an id does not ask for the public profile, so there is no visited user yet.
  EXPECT_FALSE(provider->visitedUser().has_value());

  load("social-user", false);
  ASSERT_TRUE(provider->visitedUser().has_value());
  const UserModel& ana = *provider->visitedUser();
  EXPECT_EQ(ana.id(), "social-user");
  EXPECT_EQ(ana.username(), "ana");
  // The private fields of a visited user stay empty or unset, even with a session open.
  EXPECT_EQ(ana.email(), "");
  EXPECT_EQ(ana.token(), std::nullopt);
  EXPECT_EQ(ana.companyId(), std::nullopt);
  EXPECT_GT(ana.followersCount(), 0);
  EXPECT_EQ(provider->followUserId(), "social-user");
  EXPECT_FALSE(provider->isFollowing());
  EXPECT_EQ(provider->userVideosUserId(), "social-user");
  std::int64_t likes = 0;
  for (const auto& v : provider->userVideos()) likes += v.likes();
  EXPECT_GT(likes, 0);
}

// The reply holds a name and also an email and a token, which must not be taken over. The id comes
// from the request, since the reply has none, and missing fields get their defaults: 0 for the
// counts, \"pt\" for the language.
TEST_F(ProfileProviderTest, AVisitedUserIsBuiltFieldByFieldFromThePublicProfile) {
  backend.on("GET", "/users/u1", Reply::json(200, {{"username", "zé"}, {"email", "x@y"}, {"token", "t"}}));
  load("u1", false);
  ASSERT_TRUE(provider->visitedUser().has_value());
  const UserModel::Fields& f = provider->visitedUser()->fields();
  EXPECT_EQ(f.id, "u1");
  EXPECT_EQ(f.username, "zé");
  EXPECT_EQ(f.email, "");
  EXPECT_EQ(f.token, std::nullopt);
  EXPECT_EQ(f.bio, std::nullopt);
  EXPECT_EQ(f.role, "");
  EXPECT_EQ(f.coins, 0);
  EXPECT_EQ(f.followersCount, 0);
  EXPECT_EQ(f.followingCount, 0);
  EXPECT_EQ(f.preferredLanguage, "pt");
  EXPECT_FALSE(provider->visitedUserFailed());

  // Shapes the profile cannot be read from keep the user read before.
  for (const json& bad :
       {json{{"bio", "sem nome"}}, json{{"username", 5}}, json{{"username", "a"}, {"coins", "9"}}, json::array()}) {
    // The four bodies are an object without a username, a username that is a number, coins given
    // as text, and an array in place of an object.
    SCOPED_TRACE(bad.dump());
    // Setting a route again replaces its earlier reply, so each round answers u2 with the next
    // body.
    backend.on("GET", "/users/u2", Reply::json(200, bad));
    load("u2", false);
    ASSERT_TRUE(provider->visitedUser().has_value());
    EXPECT_EQ(provider->visitedUser()->id(), "u1");
    EXPECT_TRUE(provider->visitedUserFailed());
    EXPECT_TRUE(logs.contains("Error loading visited user: "));
  }
}

TEST_F(ProfileProviderTest, AfterVisitingAUserTheNextOnesFailedReadsDoNotPassForHisData) {
  signIn();
  load("social-user", false);
  ASSERT_EQ(provider->visitedUser()->id(), "social-user");
  ASSERT_EQ(provider->userVideosUserId(), "social-user");
  const std::size_t anasVideos = provider->userVideos().size();

  // A 404 is still an answer, so the load goes on to the follow status. The closed connection
  // further down is no answer and ends that chain before the status read.
  backend.on("GET", "/users/social-mgr", Reply::json(404, {{"error", "Usuário não encontrado."}}));
  backend.on("GET", "/videos/user/social-mgr", Reply::json(500, {{"error", "x"}}));
  forget();
  load("social-mgr", false);
  // The status read still goes out, and answers for the new user.
  ASSERT_EQ(recentTo("/social/status/social-mgr").size(), 1u);
  EXPECT_EQ(provider->followUserId(), "social-mgr");
  // What is kept says whom it belongs to: nobody may show it as the new user's.
  EXPECT_TRUE(provider->visitedUserFailed());
  EXPECT_EQ(provider->visitedUser()->id(), "social-user");
  EXPECT_TRUE(provider->userVideosFailed());
  EXPECT_EQ(provider->userVideosUserId(), "social-user");
  EXPECT_EQ(provider->userVideos().size(), anasVideos);

  // A transport failure of the profile skips the status read.
  backend.on("GET", "/users/social-mgr", Reply::closeConnection());
  forget();
  load("social-mgr", false);
  EXPECT_TRUE(recentTo("/social/status/social-mgr").empty());
  EXPECT_TRUE(provider->visitedUserFailed());

  // The next good read clears the failures.
  backend.on("GET", "/users/social-mgr", Reply::json(200, {{"username", "marcos"}}));
  backend.on("GET", "/videos/user/social-mgr", Reply::json(200, json::array()));
  // An empty list with status 200 is a success: it replaces the kept videos and moves their owner
  // id on to the new user.
  load("social-mgr", false);
  EXPECT_FALSE(provider->visitedUserFailed());
  EXPECT_EQ(provider->visitedUser()->id(), "social-mgr");
  EXPECT_FALSE(provider->userVideosFailed());
  EXPECT_EQ(provider->userVideosUserId(), "social-mgr");
  EXPECT_TRUE(provider->userVideos().empty());
}

// Each entry keeps its raw map, and a video is decoded beside it only when videoDetails holds a
// map. The three entries cover the key missing, null and filled, and neither of the first two
// counts as a failure.
TEST_F(ProfileProviderTest, HistoryEntriesKeepTheirKeysAndDecodeOnlyAVideoMap) {
  signIn();
  const json video = {{"public_id", "v9"}, {"url", "https://x/v9.mp4"}, {"titulo", "Nove"}};
  backend.on("GET", "/history/b2b-user",
             Reply::json(200, json::array({{{"videoId", "v1"}, {"completionRate", 0.5}},
                                           {{"videoId", "v2"}, {"videoDetails", nullptr}},
                                           {{"videoId", "v9"}, {"videoDetails", video}, {"watchDuration", 12}}})));
  load(std::nullopt, true);
  const auto& history = provider->userHistory();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_FALSE(history[0].videoDetails.has_value());
  EXPECT_EQ(history[0].entry["completionRate"], 0.5);
  EXPECT_FALSE(history[1].videoDetails.has_value());
  EXPECT_TRUE(history[1].entry["videoDetails"].is_null());
  ASSERT_TRUE(history[2].videoDetails.has_value());
  EXPECT_EQ(history[2].videoDetails->id(), "v9");
  EXPECT_EQ(history[2].entry["watchDuration"], 12);
  EXPECT_FALSE(provider->userHistoryFailed());

  // An entry that is not a map fails the read, which keeps the list.
  backend.on("GET", "/history/b2b-user", Reply::json(200, json::array({"v1"})));
  load(std::nullopt, true);
  // The bad reply has one element. A size of 1 would mean it was taken over, and 0 that the list
  // was emptied before the reply was checked.
  EXPECT_EQ(provider->userHistory().size(), 3u);
  EXPECT_TRUE(provider->userHistoryFailed());
  EXPECT_TRUE(logs.contains("Error fetching history: "));
}

// The follow state changes and listeners are told only when the reply is a success with a boolean
// in it. No profile is loaded here, so the id in followUserId() comes from the toggle alone.
TEST_F(ProfileProviderTest, FollowAdoptsOnlyWhatTheBackendConfirms) {
  signIn();
  struct Case {
    const char* what;
    Reply reply;
    bool following;
    int notifications;
  };
  // The state carries over from row to row: true from the 201, still true after the refusal, false
  // from the 200, and then unchanged by the text and by the lost connection. Reordering the rows
  // changes what they must expect.
  const std::vector<Case> cases = {
      {"201 following", Reply::json(201, {{"following", true}}), true, 1},
      {"400 refused", Reply::json(400, {{"error", "Você não pode seguir a si mesmo."}}), true, 0},
      {"200 not following", Reply::json(200, {{"following", false}}), false, 1},
      {"200 with a text", Reply::json(200, {{"following", "yes"}}), false, 0},
      {"no reply", Reply::closeConnection(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.on("POST", "/social/follow/:id", c.reply);
    forget();
    // The id holds a slash and a space. Sent as it is, it would split into two path segments and
    // miss the :id route.
    test::await(provider->toggleFollow("a/b c"));
    EXPECT_EQ(provider->isFollowing(), c.following);
    EXPECT_EQ(notifications, c.notifications);
    auto sent = recent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/social/follow/a%2Fb%20c");
    // The body is empty although the JSON content type is still sent, as the header check below
    // expects.
    EXPECT_EQ(sent[0].body, "");
    expectHeaders(sent[0], Sent::Token);
  }
  EXPECT_EQ(provider->followUserId(), "a/b c");
  EXPECT_TRUE(logs.contains("Error following: "));
  EXPECT_FALSE(logsShowToken());
}

// Three stages on one provider: a good load, a load in which each read fails, and a load in which
// each list comes back empty. The last two must differ both in what is kept and in the flags.
TEST_F(ProfileProviderTest, FailedReadsKeepTheirListsAndSayTheyFailedWhileEmptyListsAreNoFailure) {
  signIn();
  load(std::nullopt, true);
  const std::size_t assigned = provider->assignedVideos().size();
  const std::size_t company = provider->companyVideos().size();
  const std::size_t history = provider->userHistory().size();
  // With empty lists, keeping and clearing would look the same, so the sample data has to fill
  // them first.
  ASSERT_GT(assigned, 0u);
  ASSERT_GT(company, 0u);
  ASSERT_GT(history, 0u);

  backend.on("GET", "/videos/user/:id", Reply::json(500, json::object()));
  // One route serves both the assigned and the company list, as they differ only in the query, so
  // this makes both fail.
  backend.on("GET", "/videos", Reply::json(500, json::object()));
  // A different kind of failure: the status is fine, but the body is not JSON.
  backend.on("GET", "/history/:id", Reply::text(200, "<html>"));
  backend.on("GET", "/api/b2b/certificates", Reply::json(500, json::object()));
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(500, json::object()));
  forget();
  load(std::nullopt, true);
  EXPECT_EQ(provider->assignedVideos().size(), assigned);
  EXPECT_EQ(provider->companyVideos().size(), company);
  EXPECT_EQ(provider->userHistory().size(), history);
  EXPECT_EQ(provider->certificates().size(), 3u);
  EXPECT_EQ(provider->myVouchers().size(), 1u);
  EXPECT_EQ(provider->userVideosUserId(), kLearner);
  for (bool failed : {provider->userVideosFailed(), provider->assignedVideosFailed(), provider->companyVideosFailed(),
                      provider->userHistoryFailed(), provider->certificatesFailed(), provider->myVouchersFailed()}) {
    EXPECT_TRUE(failed);
  }
  EXPECT_TRUE(logs.contains("Error fetching vouchers: Failed to load vouchers"));

  // The vouchers alone, as the shop's pages ask when they close: notified.
  forget();
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, json::array()));
  test::await(provider->fetchMyVouchers());
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(provider->myVouchers().empty());
  EXPECT_FALSE(provider->myVouchersFailed());
  EXPECT_EQ(recent().size(), 1u);

  // The vouchers are left out here and in the flag check below, because their route already
  // answers with an empty list and their flag was checked above.
  for (const char* path : {"/videos/user/:id", "/videos", "/history/:id", "/api/b2b/certificates"}) {
    backend.on("GET", path, Reply::json(200, json::array()));
  }
  load(std::nullopt, true);
  EXPECT_TRUE(provider->assignedVideos().empty());
  EXPECT_TRUE(provider->companyVideos().empty());
  EXPECT_TRUE(provider->userHistory().empty());
  EXPECT_TRUE(provider->certificates().empty());
  EXPECT_TRUE(provider->userVideos().empty());
  for (bool failed : {provider->userVideosFailed(), provider->assignedVideosFailed(), provider->companyVideosFailed(),
                      provider->userHistoryFailed(), provider->certificatesFailed()}) {
    EXPECT_FALSE(failed);
  }
  EXPECT_FALSE(logsShowToken());
}

TEST_F(ProfileProviderTest, ASessionChangeClearsEverythingAndDropsTheFormerSessionsLateReplies) {
  signIn();
  // The first load fills the visited user and the second the learner's own lists. The visited user
  // survives the second load, so the sign-out has something to clear in both places.
  load("social-user", true);
  load(std::nullopt, true);
  ASSERT_TRUE(provider->visitedUser().has_value());
  ASSERT_FALSE(provider->certificates().empty());

  // A load whose certificates answer only after the sign-out.
  backend.on("GET", "/api/b2b/certificates", Reply::never());
  forget();
  // Kept as a task and not awaited, because the sign-out has to happen while the load is still
  // waiting.
  async::Task<void> loading = provider->loadProfile(std::nullopt, true);
  // Six is the user's own videos plus the five b2b lists, so the whole load is out before the
  // sign-out.
  ASSERT_TRUE(backend.waitForRequests(recordedBefore + 6));
  // The third notification, the load's end, cannot come while the certificates are held back.
  ASSERT_TRUE(test::pumpUntil([&] { return notifications >= 2; }));  // start and vouchers
  test::await(auth->logout());

  // Used three times: right after the sign-out, after the late reply and after the next sign-in.
  auto expectCleared = [&] {
    EXPECT_FALSE(provider->isLoading());
    EXPECT_TRUE(provider->userVideos().empty());
    EXPECT_EQ(provider->userVideosUserId(), std::nullopt);
    EXPECT_EQ(provider->visitedUser(), std::nullopt);
    EXPECT_FALSE(provider->isFollowing());
    EXPECT_EQ(provider->followUserId(), std::nullopt);
    EXPECT_TRUE(provider->assignedVideos().empty());
    EXPECT_TRUE(provider->companyVideos().empty());
    EXPECT_TRUE(provider->userHistory().empty());
    EXPECT_TRUE(provider->certificates().empty());
    EXPECT_TRUE(provider->myVouchers().empty());
  };
  expectCleared();
  const int afterSignOut = notifications;
  // The clearing has to notify as well, or listeners would go on showing the former user's data.
  EXPECT_GT(afterSignOut, 2);

  // This body is a well-formed list with one certificate, so the list stays empty only if the
  // reply is dropped.
  backend.answerHeld(Reply::json(200, json::array({{{"_id", "late"}}})));
  // The abandoned load still has to finish, or this wait would not end.
  test::await(loading);
  expectCleared();
  // A dropped reply is not a failed read, so the flag stays down for the next session.
  EXPECT_FALSE(provider->certificatesFailed());
  // The former session's load ends without a word.
  EXPECT_EQ(notifications, afterSignOut);

  // The next user starts from nothing and sees only his own data.
  signIn("ana@quorlen.demo");
  expectCleared();
  load(std::nullopt, false);
  EXPECT_EQ(provider->userVideosUserId(), "social-user");
}

// The loading flag is a single flag and not a count: the load that ends first turns it off, even
// while another is still waiting for its profile.
TEST_F(ProfileProviderTest, OverlappingLoadsEndTheLoadingFlagWithTheFirstAndAGoneHolderIgnoresReplies) {
  backend.on("GET", "/users/slow", Reply::never());
  forget();
  async::Task<void> slow = provider->loadProfile(std::string("slow"), false);
  // Two requests, the videos and the profile. Without a session there is no status read to wait
  // for.
  ASSERT_TRUE(backend.waitForRequests(recordedBefore + 2));
  EXPECT_TRUE(provider->isLoading());
  load("social-user", false);
  EXPECT_FALSE(slow.done());
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->visitedUser()->id(), "social-user");

  // The holder goes while its request is out: the cancelled request finds
  // it gone, and the load still ends.
  provider.reset();
  // The provider is gone, so the task is the only thing left that can tell whether the load ended.
  ASSERT_TRUE(test::pumpUntil([&] { return slow.done(); }));
}

}  // namespace
}  // namespace quorlen::app
