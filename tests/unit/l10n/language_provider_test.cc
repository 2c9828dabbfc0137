#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using services::AuthService;

// A session hub against the test backend with the demo accounts, and what
// each notification of the provider saw: the locale and the code a restart
// would read.
class LanguageProviderTest : public ::testing::Test {
 protected:
  struct Heard {
    std::string locale;
    std::optional<std::string> stored;
    bool operator==(const Heard&) const = default;
  };

  LanguageProviderTest() {
    test::installSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>();
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
  }
  ~LanguageProviderTest() override { DotEnv::instance().reset({}); }

  LanguageProvider::AuthLookup lookup() {
    return [this]() -> AuthService& {
      if (!hubReachable) throw std::runtime_error("AuthService is not registered");
      return *auth;
    };
  }
  std::unique_ptr<LanguageProvider> makeProvider() {
    auto provider = std::make_unique<LanguageProvider>(*preferences, lookup());
    listening = provider->addListener([this, p = provider.get()] {
      heard.push_back({p->locale().languageCode(), storedOnDisk()});
    });
    return provider;
  }

  // Starts afresh: nobody signed in, nothing stored, nothing heard.
  void restart() {
    test::await(preferences->clear());
    auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
    heard.clear();
  }
  void signIn(const std::string& email) {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }
  // A signed-in user whose record says `preferredLanguage`, without a request.
  void adopt(const std::string& preferredLanguage) {
    json record = {{"id", "u-9"}, {"email", "lia@acme.demo"}, {"username", "lia"}};
    record["preferredLanguage"] = preferredLanguage;
    test::await(auth->ssoLoginSuccess("sso-token-77", record));
  }

  std::optional<std::string> storedOnDisk() const {
    return storage::PreferencesStore::open(preferences->path())->getString(LanguageProvider::kLanguageKey);
  }
  std::vector<test::RecordedRequest> profileUpdates() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path == "/auth/profile") found.push_back(r);
    }
    return found;
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<AuthService> auth;
  bool hubReachable = true;
  std::vector<Heard> heard;
  ui::ListenerHandle listening;
};

TEST_F(LanguageProviderTest, StartsFromTheSignedInUsersLanguageThenTheStoredCode) {
  struct Case {
    std::optional<std::string> userLanguage;  // none: nobody signed in
    std::optional<std::string> stored;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "pt"},
      {std::nullopt, "fr", "fr"},
      {std::nullopt, "en", "en"},
      {std::nullopt, "de", "pt"},
      {std::nullopt, "", "pt"},
      {std::nullopt, "EN", "pt"},
      {"es", "fr", "es"},
      {"de", "fr", "pt"},
      {"", "fr", "fr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userLanguage.value_or("(signed out)") + " / " + c.stored.value_or("(absent)"));
    restart();
    if (c.stored) test::await(preferences->setString(LanguageProvider::kLanguageKey, *c.stored));
    if (c.userLanguage) adopt(*c.userLanguage);
    auto provider = makeProvider();
    EXPECT_EQ(provider->locale(), Locale(c.expected));
    // Reading never rewrites what is stored.
    EXPECT_EQ(preferences->getString(LanguageProvider::kLanguageKey), c.stored);
  }
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_FALSE(logs.contains("LanguageProvider"));
}

TEST_F(LanguageProviderTest, AnUnreachableHubAtStartLeavesTheStoredCodeToDecide) {
  adopt("es");
  test::await(preferences->setString(LanguageProvider::kLanguageKey, "en"));
  hubReachable = false;
  auto provider = makeProvider();
  EXPECT_EQ(provider->locale(), Locale("en"));
  EXPECT_TRUE(
      logs.contains("LanguageProvider: Error fetching preferredLanguage from auth: AuthService is not registered"))
      << logs.joined();
}

TEST_F(LanguageProviderTest, SetLanguageAppliesAtOnceStoresTheCodeUnchangedThenNotifies) {
  struct Case {
    std::string code;
    std::string locale;
  };
  const std::vector<Case> cases = {{"en", "en"}, {"es", "es"}, {"fr", "fr"},    {"pt", "pt"},
                                   {"de", "pt"}, {"EN", "pt"}, {"pt_BR", "pt"}, {"", "pt"}};
  auto provider = makeProvider();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    heard.clear();
    auto task = provider->setLanguage(c.code);
    EXPECT_EQ(provider->locale(), Locale(c.locale));
    EXPECT_TRUE(heard.empty());
    test::await(task);
    EXPECT_EQ(heard, (std::vector<Heard>{{c.locale, c.code}}));
  }
  // Nobody is signed in: nothing goes to the backend.
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(LanguageProviderTest, SetLanguageWhileSignedInSendsOnlyThePreferredLanguageBeforeNotifying) {
  signIn("ana@quorlen.demo");
  auto provider = makeProvider();
  std::optional<std::string> userLanguageWhenHeard;
  auto probe = provider->addListener([&] { userLanguageWhenHeard = auth->currentUser()->preferredLanguage(); });

  test::await(provider->setLanguage("fr"));

  auto sent = profileUpdates();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].body, R"({"preferredLanguage":"fr"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer demo-token-social-user");
  EXPECT_EQ(heard, (std::vector<Heard>{{"fr", "fr"}}));
  // The profile update had finished when listeners heard of the change.
  EXPECT_EQ(userLanguageWhenHeard, "fr");
}

TEST_F(LanguageProviderTest, AFailedProfileUpdateKeepsTheNewLanguage) {
  signIn("ana@quorlen.demo");
  struct Case {
    std::string name;
    std::string code;
    bool reachable;
    bool requestSent;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"server error", "es", true, true, ""},
      {"hub unreachable", "en", false, false,
       "LanguageProvider: Error syncing preferredLanguage to backend: AuthService is not registered"},
  };
  backend.on("PATCH", "/auth/profile", test::Reply::json(500, {{"message", "Erro interno."}}));
  auto provider = makeProvider();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    const std::size_t before = profileUpdates().size();
    hubReachable = c.reachable;
    test::await(provider->setLanguage(c.code));
    EXPECT_EQ(profileUpdates().size(), before + (c.requestSent ? 1 : 0));
    EXPECT_EQ(heard, (std::vector<Heard>{{c.code, c.code}}));
    if (!c.logged.empty()) {
      EXPECT_TRUE(logs.contains(c.logged)) << logs.joined();
    }
    hubReachable = true;
  }
  // The backend keeps the old language.
  EXPECT_EQ(auth->currentUser()->preferredLanguage(), "pt");
}

TEST_F(LanguageProviderTest, OverlappingChoicesEachNotifyWhenTheirOwnUpdateEnds) {
  signIn("ana@quorlen.demo");
  // The first choice's update is answered only after the second's has ended.
  backend.onHandler("PATCH", "/auth/profile", [](const test::RecordedRequest& r) {
    if (r.body.find("\"en\"") != std::string::npos) return test::Reply::never();
    return test::Reply::json(500, {{"message", "Erro interno."}});
  });
  auto provider = makeProvider();
  auto first = provider->setLanguage("en");
  auto second = provider->setLanguage("fr");
  EXPECT_EQ(provider->locale(), Locale("fr"));
  test::await(second);
  ASSERT_TRUE(test::pumpUntil([&] { return profileUpdates().size() == 2; }));
  EXPECT_FALSE(first.done());
  ASSERT_EQ(heard.size(), 1u);
  backend.answerHeld(test::Reply::json(500, {{"message", "Erro interno."}}));
  test::await(first);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(provider->locale(), Locale("fr"));
  EXPECT_EQ(profileUpdates().size(), 2u);
}

TEST_F(LanguageProviderTest, AProviderGoneDuringTheUpdateIsLeftAlone) {
  signIn("ana@quorlen.demo");
  auto provider = makeProvider();
  auto task = provider->setLanguage("es");
  ASSERT_TRUE(backend.waitForRequests(backend.requestCount() + 1));
  provider.reset();
  test::await(task);
  EXPECT_EQ(auth->currentUser()->preferredLanguage(), "es");
  EXPECT_TRUE(heard.empty());
}

TEST_F(LanguageProviderTest, InvalidUtf8IsRefusedAndChangesNothing) {
  test::await(preferences->setString(LanguageProvider::kLanguageKey, "fr"));
  auto provider = makeProvider();
  EXPECT_THROW(test::await(provider->setLanguage("f\xC3")), std::invalid_argument);
  EXPECT_EQ(provider->locale(), Locale("fr"));
  EXPECT_EQ(storedOnDisk(), "fr");
  EXPECT_TRUE(heard.empty());
}

TEST_F(LanguageProviderTest, SyncAdoptsTheSignedInUsersLanguageOnlyWhenItDiffers) {
  struct Case {
    std::optional<std::string> userLanguage;  // none: nobody signed in
    std::optional<std::string> stored;        // decides the language at start
    std::vector<Heard> expected;
    std::string locale;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "fr", {}, "fr"},
      {"es", std::nullopt, {{"es", "es"}}, "es"},
      {"en", "fr", {{"en", "en"}}, "en"},
      {"pt", std::nullopt, {}, "pt"},
      {"fr", "fr", {}, "fr"},
      // Kept as received, shown in Portuguese.
      {"de", "fr", {{"pt", "de"}}, "pt"},
      {"", "fr", {}, "fr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userLanguage.value_or("(signed out)") + " / " + c.stored.value_or("(absent)"));
    restart();
    if (c.stored) test::await(preferences->setString(LanguageProvider::kLanguageKey, *c.stored));
    // Built before the sign-in, as at start-up.
    auto provider = makeProvider();
    if (c.userLanguage) adopt(*c.userLanguage);
    test::await(provider->syncWithAuthenticatedUser());
    EXPECT_EQ(heard, c.expected);
    EXPECT_EQ(provider->locale(), Locale(c.locale));
    if (c.expected.empty()) {
      EXPECT_EQ(storedOnDisk(), c.stored);
    }
  }
  EXPECT_TRUE(profileUpdates().empty());
}

TEST_F(LanguageProviderTest, SyncFailuresAreLoggedAndChangeNothing) {
  auto provider = makeProvider();
  adopt("es");
  hubReachable = false;
  test::await(provider->syncWithAuthenticatedUser());
  EXPECT_EQ(provider->locale(), Locale("pt"));
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(
      logs.contains("LanguageProvider: Error syncing language with authenticated user: AuthService is not registered"))
      << logs.joined();
}

TEST_F(LanguageProviderTest, WithoutAHubNobodyIsEverSignedIn) {
  adopt("es");
  test::await(preferences->setString(LanguageProvider::kLanguageKey, "fr"));
  LanguageProvider provider(*preferences, LanguageProvider::AuthLookup{});
  EXPECT_EQ(provider.locale(), Locale("fr"));
  test::await(provider.syncWithAuthenticatedUser());
  test::await(provider.setLanguage("en"));
  EXPECT_EQ(provider.locale(), Locale("en"));
  EXPECT_TRUE(profileUpdates().empty());

  // The default lookup reaches the hub it is given.
  LanguageProvider::setDefaultAuthLookup([this]() -> AuthService& { return *auth; });
  EXPECT_EQ(LanguageProvider(*preferences).locale(), Locale("es"));
  LanguageProvider::setDefaultAuthLookup({});
}

}  // namespace
}  // namespace quorlen::app
