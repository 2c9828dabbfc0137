/*
 * Sends HTTP requests to a test backend loaded with the demo's sample data and checks how the
 * nudge, audit, SSO and branding routes answer. The fixture's call() builds and awaits a request,
 * and the smaller helpers wrap it for the audit trail and for SSO discovery. Tests write through
 * one route and read the effect through another, so the order of calls inside a test matters.
 * Saved settings carry over from step to step within a test, but GoogleTest builds a new fixture,
 * and so a new backend, for the next one.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using SettingsJson = nlohmann::ordered_json;

// The demo's accounts and tenants, the console's routes and the settings
// routes on one backend, as the demo runs them.
class SettingsRoutesTest : public ::testing::Test {
 protected:
  SettingsRoutesTest() {
    installSampleData(backend);
    installConsoleSampleData(backend);
    installSettingsSampleData(backend);
  }

  // Leaving arguments out decides who asks: no user means no Authorization header, and an empty
  // tenantKey means no x-api-key. A POST without a body still carries an empty JSON object, while
  // a GET or PUT without one carries none. The reply is awaited here, so consecutive calls reach
  // the backend one after another.
  http::Response call(const std::string& method, const std::string& path, const std::optional<std::string>& user,
                      std::optional<SettingsJson> body = std::nullopt, const std::string& tenantKey = "") {
    http::Request request(method, backend.baseUrl() + path);
    if (user) request.addHeader("Authorization", "Bearer demo-token-" + *user);
    if (!tenantKey.empty()) request.addHeader("x-api-key", tenantKey);
    if (body) {
      request.setJson(std::move(*body));
    } else if (method == "POST") {
      request.setJson(SettingsJson::object());
    }
    return await(client.send(std::move(request)));
  }
  // Throws when the body is not JSON, which fails the running test.
  SettingsJson json(const http::Response& reply) const { return SettingsJson::parse(reply.body()); }
  // The query must bring its own question mark, since it is appended to the path as it stands. The
  // request goes out as social-adm, who may read the trails of different companies.
  SettingsJson verify(const std::string& query = "") {
    return json(call("GET", "/api/audit-logs/verify" + query, "social-adm"));
  }
  // The company's newest audit records.
  SettingsJson newest(const std::string& company = "company-acme") {
    // Index 0 is the latest record and index 1 the one before it. Only one page of 15 is fetched,
    // so older records are not in the result.
    return json(call("GET", "/api/audit-logs?page=1&limit=15&companyId=" + company, "social-adm"))["logs"];
  }
  SettingsJson discoverSso(const std::string& email) {
    return json(call("POST", "/auth/sso/discover", std::nullopt, SettingsJson{{"email", email}}));
  }
  // Serves both as the body of a save and as the expected read-back. ordered_json takes key order
  // into account when it compares objects, so reordering these keys can break the final check of
  // the SSO test.
  static SettingsJson ssoSettings(bool enabled, const std::string& entryPoint) {
    return SettingsJson{{"enabled", enabled},
                        {"providerType", "saml2"},
                        {"entryPoint", entryPoint},
                        {"issuer", "acme-academy"},
                        {"cert", "MIIC"}};
  }

  // Declared before the client, so the client is destroyed first, while the backend still exists.
  TestBackend backend;
  http::Client client;
};

TEST_F(SettingsRoutesTest, LearnersStrangersAndOtherCompaniesAreRefused) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/api/nudges/config"},        {"POST", "/api/nudges/config"}, {"GET", "/api/nudges/overdue"},
      {"POST", "/api/nudges/manual-nudge"}, {"GET", "/api/audit-logs"},     {"GET", "/api/audit-logs/export"},
      {"GET", "/api/audit-logs/verify"}};
  for (const auto& [method, path] : routes) {
    SCOPED_TRACE(method + " " + path);
    // No user gives 401, a known user without the right gives 403. The POST routes receive an
    // empty object here, so the refusal does not depend on a valid body.
    EXPECT_EQ(call(method, path, std::nullopt).status(), 401);
    EXPECT_EQ(call(method, path, "b2b-user").status(), 403);
    // The same manager is let in for their own company in the tests below; here the foreign
    // companyId is what gets refused.
    EXPECT_EQ(call(method, path + "?companyId=company-chef", "b2b-mgr").status(), 403);
  }
  // The same filter works for an account that may see the company, so the 403 above is about the
  // caller and not about an unknown company.
  EXPECT_EQ(call("GET", "/api/audit-logs?companyId=company-chef", "social-adm").status(), 200);
}

// Every setting change, and only an accepted one, adds the next link of its
// company's chain.
TEST_F(SettingsRoutesTest, TheTrailIsAChainThatGrowsWithEveryChange) {
  const SettingsJson before = verify("?companyId=company-acme");
  EXPECT_EQ(before["isValid"], true);
  const std::int64_t count = before["totalLogs"].get<std::int64_t>();
  // More than 15 records means the trail already spans several pages, which gives the page count
  // at the end something to divide. It also ensures that logs[1] exists in the loop.
  ASSERT_GT(count, 15);
  const SettingsJson chefBefore = verify("?companyId=company-chef");

  struct Change {
    const char* method;
    const char* path;
    SettingsJson body;
    const char* action;
  };
  const std::vector<Change> changes = {
      {"POST", "/auth/sso/config", ssoSettings(true, "https://idp.acme.demo/novo"), "SSO_CONFIG_CHANGE"},
      {"POST", "/auth/sso/scim-token", SettingsJson::object(), "GENERATE_SCIM_TOKEN"},
      {"PUT", "/api/b2b/company/branding",
       SettingsJson{{"appName", "Acme Nova"}, {"primaryColor", "#AABBCC"}, {"allowedTags", {"Vendas"}}},
       "UPDATE_BRANDING"},
      {"POST", "/api/nudges/config", SettingsJson{{"enableWhatsAppReminders", true}, {"reminderIntervals", {3}}},
       "UPDATE_NUDGE_CONFIG"},
  };
  // Runs along with the trail: one more for each accepted change, untouched by refused or failed
  // calls.
  std::int64_t expected = count;
  std::string token;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.action);
    // A learner's attempt is refused and leaves no trace.
    EXPECT_EQ(call(change.method, change.path, "b2b-user", change.body).status(), 403);
    EXPECT_EQ(verify("?companyId=company-acme")["totalLogs"], expected);

    // Read before the change, so the new record's previousHash can be compared with the head as it
    // was then. The later comparison with logs[1] adds that nothing slipped in between the two.
    const std::string linkedTo = newest()[0]["hash"].get<std::string>();
    http::Response reply = call(change.method, change.path, "b2b-mgr", change.body);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // Just the SCIM step is expected to answer with a token; it is kept for the leak checks after
    // the loop.
    if (json(reply).contains("scimToken")) token = json(reply)["scimToken"].get<std::string>();
    ++expected;

    const SettingsJson after = verify("?companyId=company-acme");
    EXPECT_EQ(after["isValid"], true);
    EXPECT_EQ(after["totalLogs"], expected);
    const SettingsJson logs = newest();
    const SettingsJson& record = logs[0];
    EXPECT_EQ(record["action"], change.action);
    EXPECT_EQ(record["actorEmail"], "carla@acme.demo");
    EXPECT_EQ(record["actorRole"], "manager");
    EXPECT_EQ(record["company_id"], "company-acme");
    EXPECT_EQ(record["previousHash"], linkedTo);
    EXPECT_EQ(record["previousHash"], logs[1]["hash"]);
    EXPECT_EQ(record["hash"].get<std::string>().size(), 64u);
    for (const char* key : {"timestamp", "ipAddress", "details", "targetResource"}) {
      EXPECT_TRUE(record.contains(key)) << key;
    }
  }
  EXPECT_EQ(SettingsJson::parse(call("GET", "/api/nudges/config", "b2b-mgr").body())["reminderIntervals"],
            SettingsJson({3}));
  // The manager has the right to nudge, but the user is unknown. A call that fails after the
  // access check must not add a record either.
  EXPECT_EQ(
      call("POST", "/api/nudges/manual-nudge", "b2b-mgr", SettingsJson{{"userId", "u-x"}, {"videoId", "v"}}).status(),
      404);
  EXPECT_EQ(verify("?companyId=company-acme")["totalLogs"], expected);

  // The token is never written down; the other company's chain is its own.
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(call("GET", "/api/audit-logs/export?format=csv", "b2b-mgr").body().find(token), std::string::npos);
  EXPECT_EQ(newest().dump().find(token), std::string::npos);
  EXPECT_EQ(verify("?companyId=company-chef"), chefBefore);
  // Without a companyId the manager gets their own company, so the total must equal the count
  // followed above.
  const SettingsJson page = json(call("GET", "/api/audit-logs?page=1&limit=15", "b2b-mgr"));
  // Integer division rounded up: 20 records give 34 / 15 = 2 pages, 30 give 44 / 15 = 2, and 31
  // give 45 / 15 = 3.
  EXPECT_EQ(page["totalPages"], (expected + 14) / 15);
  EXPECT_EQ(page["total"], expected);
}

TEST_F(SettingsRoutesTest, SsoDiscoveryAnswersWhatWasLastSaved) {
  // Compared as a whole object, so a switched-off answer must not carry a login address or company
  // next to the flag.
  const SettingsJson off = {{"ssoEnabled", false}};
  auto acmeOn = [](const char* entryPoint) {
    return SettingsJson{
        {"ssoEnabled", true}, {"entryPoint", entryPoint}, {"companyId", "company-acme"}, {"appName", "Acme Academy"}};
  };
  const SettingsJson callback = {{"email", "bruno@acme.demo"}, {"company_id", "company-acme"}};
  struct Step {
    const char* name;
    std::optional<SettingsJson> saved;  // none: the demo's own settings
    SettingsJson discovered;
    int callbackStatus;
  };
  // The steps build on each other: each save replaces the settings left by the one before, so
  // their order is part of the test.
  const std::vector<Step> steps = {
      {"demo settings", std::nullopt, acmeOn("https://login.acme.demo/sso/saml"), 200},
      {"new login address", ssoSettings(true, "https://idp.acme.demo/novo"), acmeOn("https://idp.acme.demo/novo"), 200},
      {"switched off", ssoSettings(false, "https://idp.acme.demo/novo"), off, 401},
      {"on without a login address", ssoSettings(true, ""), off, 401},
      {"on again", ssoSettings(true, "https://idp.acme.demo/volta"), acmeOn("https://idp.acme.demo/volta"), 200},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.saved) {
      // Switching SSO on without a login address is accepted with 200; it is discovery and the
      // callback that then treat it as off.
      ASSERT_EQ(call("POST", "/auth/sso/config", "b2b-mgr", *step.saved).status(), 200);
    }
    // Spaces around the address and its letter case must not matter for finding the company. The
    // second address belongs to another domain and stays off throughout.
    EXPECT_EQ(discoverSso(" Carla@ACME.demo "), step.discovered);
    EXPECT_EQ(discoverSso("ana@quorlen.demo"), off);
    EXPECT_EQ(call("POST", "/auth/sso/callback", std::nullopt, callback).status(), step.callbackStatus);
  }
  // The console reads back what discovery answers from.
  EXPECT_EQ(json(call("GET", "/auth/sso/config", "b2b-mgr"))["ssoConfig"],
            ssoSettings(true, "https://idp.acme.demo/volta"));
}

TEST_F(SettingsRoutesTest, ABrandingSaveChangesTheTenantForItsNextDiscovery) {
  // Taken before the save so that the other tenant's whole answer can be compared afterwards.
  const SettingsJson chefBefore =
      json(call("GET", "/auth/discover", std::nullopt, std::nullopt, "DEMO_NICHE_CHEF_KEY"));
  http::Response saved = call("PUT", "/api/b2b/company/branding", "b2b-mgr",
                              SettingsJson{{"appName", "Acme Nova"},
                                           {"primaryColor", "#AABBCC"},
                                           {"allowedTags", {"Vendas", "Compliance"}},
                                           {"logoLight", nullptr},
                                           {"logoDark", "http://cdn.acme.demo/escuro.svg"}});
  ASSERT_EQ(saved.status(), 200) << saved.body();
  const SettingsJson config = json(saved)["config"];

  // The whole configuration: the branding over the tenant's own keys.
  EXPECT_EQ(config["app_name"], "Acme Nova");
  EXPECT_EQ(config["primary_color"], "#AABBCC");
  EXPECT_EQ(config["allowed_tags"], (SettingsJson{"Vendas", "Compliance"}));
  EXPECT_EQ(config["logo_dark"], "http://cdn.acme.demo/escuro.svg");
  // None of these keys is in the request, so they show that a save merges into the tenant's
  // configuration instead of replacing it.
  EXPECT_EQ(config["model"], "b2b");
  EXPECT_EQ(config["enable_training_progress"], true);
  EXPECT_EQ(config["api_key"], "DEMO_B2B_ACME_KEY");
  EXPECT_TRUE(config.contains("usage_limits"));

  // What the next discovery, sign-in and SSO discovery send.
  const SettingsJson discovered = json(call("GET", "/auth/discover", std::nullopt, std::nullopt, "DEMO_B2B_ACME_KEY"));
  EXPECT_EQ(discovered["config"], config);
  // A different user of the same company signs in, so the change is seen to belong to the tenant
  // and not to the manager who saved it.
  http::Response login =
      call("POST", "/auth/login", std::nullopt, SettingsJson{{"email", "bruno@acme.demo"}, {"password", "demo1234"}});
  ASSERT_EQ(login.status(), 200);
  EXPECT_EQ(json(login)["user"]["config"], config);
  EXPECT_EQ(discoverSso("carla@acme.demo")["appName"], "Acme Nova");
  EXPECT_EQ(json(call("GET", "/auth/discover", std::nullopt, std::nullopt, "DEMO_NICHE_CHEF_KEY")), chefBefore);
}

}  // namespace
}  // namespace quorlen::test
