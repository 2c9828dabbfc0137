#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/session/session_fixture.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

class SessionTest : public SessionFixture {
 protected:
  std::string preferencesFileText() {
    EXPECT_TRUE(preferences->flush());
    std::ifstream in(preferences->path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(SessionTest, SignedInSessionIsStoredWithoutTheTokenAndRestoredAfterARestart) {
  signIn("bruno@acme.demo");
  const app::UserModel before = *auth->currentUser();
  ASSERT_EQ(before.token(), "demo-token-b2b-user");

  EXPECT_EQ(secure.contents().at("token"), "demo-token-b2b-user");
  EXPECT_FALSE(storedUser().contains("token"));
  EXPECT_EQ(storedUser()["email"], "bruno@acme.demo");
  const std::string file = preferencesFileText();
  EXPECT_EQ(file.find("demo-token-b2b-user"), std::string::npos);
  EXPECT_EQ(file.find(kPassword), std::string::npos);

  authenticatedCalls = 0;
  auth = makeHub();
  run(auth->init());
  ASSERT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(auth->getToken(), "demo-token-b2b-user");
  EXPECT_EQ(auth->currentUser()->email(), before.email());
  EXPECT_EQ(auth->currentUser()->coins(), before.coins());
  // The stored record holds no tenant key: the tenant comes from "api_key".
  EXPECT_EQ(auth->currentApiKey(), kB2bKey);
  EXPECT_EQ(auth->companyId(), "company-acme");
  EXPECT_EQ(auth->configNotifier().value(), auth->config().merge(auth->currentUser()->config()));
  EXPECT_EQ(authenticatedCalls, 1);
}

TEST_F(SessionTest, LegacyTokenIsMovedIntoTheSecureStore) {
  signIn("nina@chefclub.demo");
  run(secure.remove("token"));
  run(preferences->setString("token", "demo-token-niche-user"));

  auth = makeHub();
  run(auth->init());
  EXPECT_EQ(auth->getToken(), "demo-token-niche-user");
  EXPECT_EQ(secure.contents().at("token"), "demo-token-niche-user");
  EXPECT_FALSE(preferences->containsKey("token"));
  EXPECT_EQ(preferencesFileText().find("demo-token-niche-user"), std::string::npos);

  // Without a user record the old token is moved all the same.
  run(auth->logout());
  run(preferences->setString("token", "demo-token-niche-user"));
  auth = makeHub();
  run(auth->init());
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(secure.contents().at("token"), "demo-token-niche-user");
  EXPECT_FALSE(preferences->containsKey("token"));
}

TEST_F(SessionTest, IncompleteOrUnreadableSessionsStartSignedOutAndKeepWhatIsStored) {
  struct Case {
    const char* name;
    std::optional<std::string> user;
    std::optional<std::string> token;
    std::optional<std::string> apiKey;
    bool secureUnavailable;
    std::string expectedKey;
    const char* logLine;
    // Without a stored user nothing is restored, so the keyring is not opened.
    bool readsSecureStore = true;
  };
  const std::string record = R"({"id": "u1", "email": "a@b.c", "company_id": "company-acme"})";
  const std::vector<Case> cases = {
      {"user without token", record, std::nullopt, kNicheKey, false, kNicheKey, nullptr},
      {"token without user", std::nullopt, "tok-1234", std::nullopt, false, publicKey(), nullptr, false},
      {"nothing stored", std::nullopt, std::nullopt, kNicheKey, false, kNicheKey, nullptr, false},
      {"nothing stored, keyring unavailable", std::nullopt, std::nullopt, std::nullopt, true, publicKey(), nullptr,
       false},
      {"record not JSON", "{\"id\": ", "tok-1234", std::nullopt, false, publicKey(),
       "Stored user record could not be read"},
      {"record not an object", "[1, 2]", "tok-1234", kB2bKey, false, kB2bKey, "Stored user record could not be read"},
      {"record of wrong types", R"({"coins": "many"})", "tok-1234", std::nullopt, false, publicKey(),
       "Stored user record could not be read"},
      {"secure store unavailable", record, "tok-1234", std::nullopt, true, publicKey(),
       "Secure storage could not be read at start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(preferences->clear());
    if (c.user) run(preferences->setString("user", *c.user));
    if (c.apiKey) run(preferences->setString("api_key", *c.apiKey));
    secure.setUnavailable(false);
    run(secure.remove("token"));
    if (c.token) secure.preset("token", *c.token);
    secure.setUnavailable(c.secureUnavailable);
    const size_t mark = logs.lines().size();

    authenticatedCalls = 0;
    auth = makeHub();
    const int storeCalls = secure.callCount();
    run(auth->init());
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentApiKey(), c.expectedKey);
    EXPECT_EQ(secure.callCount() > storeCalls, c.readsSecureStore);
    EXPECT_EQ(authenticatedCalls, 0);
    EXPECT_EQ(preferences->getString("user"), c.user);
    if (c.token) {
      EXPECT_EQ(secure.contents().at("token"), *c.token);
    }
    const auto lines = logs.lines();
    const bool found = std::any_of(lines.begin() + mark, lines.end(), [&](const std::string& l) {
      return c.logLine && l.find(c.logLine) != std::string::npos;
    });
    EXPECT_EQ(found, c.logLine != nullptr) << logs.joined();
  }
  EXPECT_EQ(logs.joined().find("tok-1234"), std::string::npos);
}

TEST_F(SessionTest, LogoutForgetsTheUserButKeepsTheTenant) {
  run(preferences->setString("api_key", kB2bKey));
  run(auth->init());
  // Her record carries the social configuration but no key: the tenant stays.
  signIn("ana@quorlen.demo");
  run(preferences->setString("token", "old-legacy-token"));
  const app::AppConfig tenantConfig = auth->config();
  ASSERT_NE(auth->configNotifier().value(), tenantConfig);

  run(auth->logout());
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(auth->getToken(), std::nullopt);
  EXPECT_EQ(preferences->getBool("onboarding_completed"), true);
  EXPECT_FALSE(preferences->containsKey("user"));
  EXPECT_FALSE(preferences->containsKey("token"));
  EXPECT_FALSE(secure.contents().contains("token"));
  EXPECT_EQ(auth->currentApiKey(), kB2bKey);
  EXPECT_EQ(auth->companyId(), "company-acme");
  EXPECT_EQ(preferences->getString("api_key"), kB2bKey);
  EXPECT_EQ(auth->configNotifier().value(), tenantConfig);
}

TEST_F(SessionTest, LogoutFailureInTheSecureStoreReachesTheCaller) {
  signIn("bruno@acme.demo");
  secure.failNext("Secure storage unavailable: locked");
  EXPECT_THROW(run(auth->logout()), storage::SecureStoreError);
  EXPECT_TRUE(auth->isAuthenticated());
}

TEST_F(SessionTest, TenantSwitchSignsOutLearnersOfOtherCompaniesOnly) {
  signIn("bruno@acme.demo");
  // A discovery that fails leaves the company as it was: the learner stays,
  // and so does the key the app talks to.
  EXPECT_FALSE(run(auth->setTenant("UNKNOWN_TENANT")));
  EXPECT_FALSE(auth->hasConfigError());
  EXPECT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(auth->currentApiKey(), kB2bKey);
  EXPECT_EQ(preferences->getString("api_key"), kB2bKey);

  EXPECT_TRUE(run(auth->setTenant(kNicheKey)));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(auth->companyId(), "company-chef");
  EXPECT_EQ(auth->config().appName(), "Chef Club");
  EXPECT_FALSE(secure.contents().contains("token"));
}

TEST_F(SessionTest, OperatorsSimulateTenantsAndReturnToThePublicOne) {
  signIn("diego@acme.demo");
  EXPECT_EQ(auth->currentApiKey(), publicKey());
  EXPECT_FALSE(auth->isSimulatingTenant());

  run(auth->setTenant(kNicheKey));
  EXPECT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(auth->companyId(), "company-chef");
  EXPECT_TRUE(auth->isSimulatingTenant());

  EXPECT_TRUE(run(auth->exitSimulation()));
  EXPECT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(auth->currentApiKey(), publicKey());
  EXPECT_EQ(preferences->getString("api_key"), publicKey());
  EXPECT_FALSE(auth->isSimulatingTenant());
}

TEST_F(SessionTest, AFailedSwitchOrExitKeepsTheTenantInForce) {
  signIn("diego@acme.demo");
  ASSERT_TRUE(run(auth->setTenant(kNicheKey)));
  ASSERT_TRUE(auth->isSimulatingTenant());

  struct Case {
    const char* name;
    Reply reply;
    bool exit;
  };
  const std::vector<Case> cases = {
      {"switch refused", Reply::json(404, {{"error", "unknown"}}), false},
      {"switch without a configuration", Reply::json(200, json::object()), false},
      {"exit refused", Reply::json(500, json::object()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/auth/discover", c.reply);
    EXPECT_FALSE(run(c.exit ? auth->exitSimulation() : auth->setTenant("DEMO_OTHER_KEY")));
    EXPECT_EQ(auth->currentApiKey(), kNicheKey);
    EXPECT_EQ(preferences->getString("api_key"), kNicheKey);
    EXPECT_FALSE(auth->hasConfigError());
    EXPECT_EQ(auth->companyId(), "company-chef");
    EXPECT_EQ(auth->config().appName(), "Chef Club");
    EXPECT_TRUE(auth->isSimulatingTenant());
  }
}

TEST_F(SessionTest, ThreeBusyDiscoveriesFailTheSwitchOnTheClock) {
  signIn("diego@acme.demo");
  backend.on("GET", "/auth/discover", Reply::json(503, json::object()));
  auto task = auth->setTenant(kNicheKey);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string busy = "⏳ Backend DB initializing (Attempt " + std::to_string(attempt) + "/3)...";
    ASSERT_TRUE(test::pumpUntil([&] { return logs.joined().find(busy) != std::string::npos; }));
    EXPECT_FALSE(task.done());
    clock.advance(std::chrono::seconds(attempt));
  }
  EXPECT_FALSE(run(std::move(task)));
  EXPECT_EQ(auth->currentApiKey(), publicKey());
  EXPECT_EQ(preferences->getString("api_key"), publicKey());
  EXPECT_FALSE(auth->hasConfigError());
}

TEST_F(SessionTest, SimulationNeedsAnOperatorInARealCompanyOffThePublicKey) {
  struct Case {
    const char* role;
    std::optional<std::string> companyId;
    bool publicTenant;
    bool simulating;
  };
  const std::vector<Case> cases = {
      {"admin", "company-chef", false, true},
      {"admin", "default", false, false},
      {"admin", "", false, false},
      {"admin", std::nullopt, false, false},
      {"admin", "company-chef", true, false},
      {"manager", "company-chef", false, false},
  };
  for (const auto& c : cases) {
    backend.reset();
    json reply = {{"config", {{"app_name", "T"}}}, {"company_id", c.companyId ? json(*c.companyId) : json(nullptr)}};
    backend.on("GET", "/auth/discover", Reply::json(200, reply));
    json record = {{"id", "op"}, {"role", c.role}};
    run(auth->ssoLoginSuccess("sso-token-1", record));
    run(auth->discoverConfig(c.publicTenant ? publicKey() : kNicheKey));
    EXPECT_EQ(auth->isSimulatingTenant(), c.simulating) << c.role << " " << c.companyId.value_or("<none>");
  }
  run(auth->logout());
  EXPECT_FALSE(auth->isSimulatingTenant());
}

TEST_F(SessionTest, ProfileRefreshReloadsTheUserWithTheBearerTokenOnly) {
  signIn("nina@chefclub.demo");
  json fresh = {{"_id", "niche-user"},
                {"email", "nina@chefclub.demo"},
                {"coins", 999},
                {"token", "ignored-token"},
                {"config", {{"app_name", "Chef Club Pro"}, {"model", "niche"}}}};
  backend.on("GET", "/auth/me", Reply::json(200, fresh));

  run(auth->refreshProfile());
  auto sent = requestsTo("/auth/me");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer demo-token-niche-user");
  EXPECT_FALSE(sent[0].header("Content-Type"));
  EXPECT_FALSE(sent[0].header("x-api-key"));
  EXPECT_EQ(auth->currentUser()->coins(), 999);
  EXPECT_EQ(auth->getToken(), "demo-token-niche-user");
  EXPECT_EQ(storedUser()["coins"], 999);
  EXPECT_EQ(auth->configNotifier().value().appName(), "Chef Club Pro");
}

TEST_F(SessionTest, ProfileRefreshFailuresKeepTheUser) {
  struct Case {
    const char* name;
    Reply reply;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"401", Reply::json(401, {{"error", "expired"}}), false},
      {"not an object", Reply::json(200, json::array({1})), true},
      {"not JSON", Reply::text(200, "ok"), true},
      {"wrong types", Reply::json(200, {{"coins", "lots"}}), true},
  };
  signIn("nina@chefclub.demo");
  const app::UserModel before = *auth->currentUser();
  const std::string stored = preferences->getString("user").value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = logs.lines().size();
    backend.on("GET", "/auth/me", c.reply);
    run(auth->refreshProfile());
    EXPECT_EQ(*auth->currentUser(), before);
    EXPECT_EQ(preferences->getString("user"), stored);
    EXPECT_EQ(logs.lines().size() > mark && logs.lines().back().starts_with("Refresh profile error: "), c.logged);
  }

  run(auth->logout());
  backend.reset();
  run(auth->refreshProfile());
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(SessionTest, AnAnswerArrivingAfterSignOutDoesNotSignTheUserBackIn) {
  signIn("nina@chefclub.demo");
  backend.on("GET", "/auth/me", Reply::json(200, {{"_id", "niche-user"}, {"coins", 1}}).after(250ms));
  const size_t sent = backend.requestCount();
  auto refresh = auth->refreshProfile();
  ASSERT_TRUE(backend.waitForRequests(sent + 1));
  run(auth->logout());
  run(std::move(refresh));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_FALSE(preferences->containsKey("user"));
  EXPECT_FALSE(secure.contents().contains("token"));
}

TEST_F(SessionTest, SessionChangesAreAnnouncedForEveryUserOrCompanyChange) {
  int notices = 0;
  ui::ListenerHandle listening = auth->sessionChanges().addListener([&] { ++notices; });

  signIn("ana@quorlen.demo");
  const int signedIn = notices;
  EXPECT_GE(signedIn, 1) << "sign-in";
  run(auth->refreshProfile());
  EXPECT_EQ(notices, signedIn) << "the same user again";
  run(auth->logout());
  EXPECT_EQ(notices, signedIn + 1) << "sign-out";

  run(auth->discoverConfig(kB2bKey));
  EXPECT_EQ(notices, signedIn + 2) << "another company";
  run(auth->discoverConfig(kB2bKey));
  EXPECT_EQ(notices, signedIn + 2) << "the same company again";
}

}  // namespace
}  // namespace quorlen::services
