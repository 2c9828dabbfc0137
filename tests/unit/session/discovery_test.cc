#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/session/session_fixture.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using test::Reply;

nlohmann::ordered_json discovered(const std::string& appName, const std::string& companyId) {
  nlohmann::ordered_json reply;
  reply["config"] = {{"app_name", appName}, {"model", "b2b"}, {"primary_color", "#123456"}};
  reply["company_id"] = companyId;
  return reply;
}

class DiscoveryTest : public SessionFixture {
 protected:
  // Attempt `attempt` has ended (its result is logged). The next attempt is
  // neither started nor sent a millisecond before `wait` has passed on the
  // clock, and is started the moment it has.
  void expectNextAttemptAfter(int attempt, std::chrono::milliseconds wait, const async::Task<bool>& task) {
    const std::string ended = "(Attempt " + std::to_string(attempt) + "/3)";
    ASSERT_TRUE(test::pumpUntil([&] { return logged(ended); })) << logs.joined();
    const std::string next = "Attempting Tenant Discovery (" + std::to_string(attempt + 1) + "/3)";
    const std::size_t sent = backend.requestCount();
    clock.advance(wait - 1ms);
    backend.roundTrip();
    EXPECT_FALSE(logged(next));
    EXPECT_FALSE(task.done());
    EXPECT_EQ(backend.requestCount(), sent);
    clock.advance(1ms);
    EXPECT_TRUE(logged(next));
    ASSERT_TRUE(backend.waitForRequests(sent + 1)) << logs.joined();
  }

  // Only lines after the mark count, so one test can run discovery twice.
  bool logged(const std::string& text) const {
    auto lines = logs.lines();
    for (size_t i = mark; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return true;
    }
    return false;
  }

  size_t mark = 0;
};

TEST_F(DiscoveryTest, BusyBackendIsAskedAgainAfterOneThenTwoSeconds) {
  backend.onSequence(
      "GET", "/auth/discover",
      {Reply::json(503, {{"error", "db"}}), Reply::empty(503), Reply::json(200, discovered("Acme", "c-9"))});
  auto task = auth->discoverConfig(kB2bKey);
  expectNextAttemptAfter(1, 1s, task);
  expectNextAttemptAfter(2, 2s, task);
  run(std::move(task));

  EXPECT_FALSE(auth->hasConfigError());
  EXPECT_EQ(auth->config().appName(), "Acme");
  EXPECT_EQ(auth->configNotifier().value(), auth->config());
  EXPECT_EQ(auth->companyId(), "c-9");
  EXPECT_EQ(auth->currentApiKey(), kB2bKey);
  EXPECT_EQ(preferences->getString("api_key"), kB2bKey);
  EXPECT_TRUE(logs.contains("⏳ Backend DB initializing (Attempt 1/3)..."));
  EXPECT_TRUE(logs.contains("✅ Tenant Discovery Successful: Acme"));

  auto sent = requestsTo("/auth/discover");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("x-api-key"), kB2bKey);
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("Content-Type"));
  }
  EXPECT_EQ(logs.joined().find(kB2bKey), std::string::npos);
}

TEST_F(DiscoveryTest, ThreeBusyRepliesGiveUpAfterSixSecondsAndFlagOnlyPrivateTenants) {
  for (const std::string& key : {std::string(kB2bKey), publicKey()}) {
    SCOPED_TRACE(key);
    backend.reset();
    backend.on("GET", "/auth/discover", Reply::json(503, {{"error", "starting"}}));
    mark = logs.lines().size();
    const app::AppConfig before = auth->config();

    auto task = auth->discoverConfig(key);
    expectNextAttemptAfter(1, 1s, task);
    expectNextAttemptAfter(2, 2s, task);
    ASSERT_TRUE(test::pumpUntil([&] { return logged("(Attempt 3/3)"); }));
    clock.advance(2999ms);
    backend.roundTrip();
    EXPECT_FALSE(task.done());
    clock.advance(1ms);
    EXPECT_TRUE(task.done());
    run(std::move(task));

    EXPECT_EQ(backend.requestCount(), 3u);
    EXPECT_EQ(auth->hasConfigError(), key != publicKey());
    EXPECT_EQ(auth->config(), before);
    EXPECT_FALSE(preferences->getString("api_key"));
    EXPECT_EQ(logs.joined().find(key), std::string::npos);
  }
}

TEST_F(DiscoveryTest, RepliesWithoutConfigAndOtherStatusesAreRetriedAtOnce) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"no config, then config",
       {Reply::json(200, {{"company_id", "x"}}), Reply::json(200, discovered("Ok", "c"))},
       true},
      {"null config, 404, 500",
       {Reply::json(200, {{"config", nullptr}}), Reply::json(404, {{"error", "no"}}), Reply::empty(500)},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    backend.onSequence("GET", "/auth/discover", c.replies);
    run(auth->discoverConfig(kB2bKey));
    EXPECT_EQ(backend.requestCount(), c.succeeds ? c.replies.size() : 3u);
    EXPECT_EQ(auth->hasConfigError(), !c.succeeds);
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
  EXPECT_TRUE(logs.contains("❌ Tenant Discovery Failed (404)"));
  EXPECT_TRUE(logs.contains("❌ Tenant Discovery Failed (500)"));
}

TEST_F(DiscoveryTest, UnreadableRepliesWaitBetweenAttemptsButNotAfterTheLast) {
  backend.onSequence("GET", "/auth/discover",
                     {Reply::text(200, "<html>starting</html>", "text/html"), Reply::json(200, {{"config", "acme"}}),
                      Reply::bytes(200, "{\"config\": {\"app_name\": \"\xC3\x28\"}}", "application/json")});
  auto task = auth->discoverConfig(kB2bKey);
  expectNextAttemptAfter(1, 1s, task);
  expectNextAttemptAfter(2, 2s, task);
  run(std::move(task));

  EXPECT_EQ(backend.requestCount(), 3u);
  EXPECT_TRUE(auth->hasConfigError());
  EXPECT_EQ(auth->config(), app::AppConfig::defaultConfig());
  EXPECT_EQ(auth->companyId(), std::nullopt);
  EXPECT_TRUE(logs.contains("❌ Discovery Error (Attempt 1/3): "));
  EXPECT_TRUE(logs.contains("❌ Discovery Error (Attempt 3/3): "));
}

TEST_F(DiscoveryTest, EachAttemptIsLimitedToFifteenSeconds) {
  backend.on("GET", "/auth/discover", Reply::never());
  auto task = auth->discoverConfig(kNicheKey);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string failed = "❌ Discovery Error (Attempt " + std::to_string(attempt) + "/3): ";
    ASSERT_TRUE(backend.waitForRequests(attempt));
    clock.advance(14999ms);
    backend.roundTrip();
    EXPECT_FALSE(logs.contains(failed));
    clock.advance(1ms);
    ASSERT_TRUE(test::pumpUntil([&] { return logs.contains(failed); })) << logs.joined();
    if (attempt < 3) clock.advance(std::chrono::seconds(attempt));
  }
  run(std::move(task));
  EXPECT_TRUE(auth->hasConfigError());
  EXPECT_TRUE(logs.contains("O servidor não respondeu a tempo."));
}

TEST_F(DiscoveryTest, DemoTenantsAreDiscoveredByTheirKeys) {
  struct Case {
    std::string key;
    std::string appName;
    app::AppBusinessModel model;
    std::string companyId;
  };
  const std::vector<Case> cases = {
      {publicKey(), "Quorlen", app::AppBusinessModel::social, "default"},
      {kB2bKey, "Acme Academy", app::AppBusinessModel::b2b, "company-acme"},
      {kNicheKey, "Chef Club", app::AppBusinessModel::niche, "company-chef"},
  };
  for (const auto& c : cases) {
    run(auth->discoverConfig(c.key));
    EXPECT_EQ(auth->config().appName(), c.appName);
    EXPECT_EQ(auth->config().businessModel(), c.model);
    EXPECT_EQ(auth->companyId(), c.companyId);
  }
  run(auth->discoverConfig("UNKNOWN_TENANT"));
  EXPECT_TRUE(auth->hasConfigError());
  EXPECT_EQ(auth->companyId(), "company-chef");
}

}  // namespace
}  // namespace quorlen::services
