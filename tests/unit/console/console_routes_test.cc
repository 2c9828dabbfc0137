/*
 * Sends raw HTTP requests to the test backend's console routes and checks who is let in, which
 * tenant a call acts on and what the training export contains. No app service takes part: each
 * test goes through one helper that sets the user's token and the tenant key separately, so either
 * can be left out. The sample data installed by the constructor supplies the users, companies and
 * counts the checks rely on.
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
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::json;

// The console routes judge the caller themselves: a hidden button is not the
// guard.
class ConsoleRoutesTest : public ::testing::Test {
 protected:
  ConsoleRoutesTest() {
    installSampleData(backend);
    installConsoleSampleData(backend);
    installShopAdminSampleData(backend);
  }

  // A missing user sends no Authorization header and a missing key sends no x-api-key header,
  // which is how the tests tell an anonymous caller from a known one without the right.
  http::Response call(const std::string& method, const std::string& path, const std::optional<std::string>& user,
                      const std::optional<std::string>& tenantKey = std::nullopt) {
    http::Request request(method, backend.baseUrl() + path);
    if (user) request.addHeader("Authorization", "Bearer demo-token-" + *user);
    if (tenantKey) request.addHeader("x-api-key", *tenantKey);
    // Writes carry an empty object, so the refusal tests need no valid payload for each route.
    if (method == "POST" || method == "PUT") request.setJson(nlohmann::ordered_json::object());
    return await(client.send(std::move(request)));
  }

  TestBackend backend;
  http::Client client;
};

TEST_F(ConsoleRoutesTest, LearnersAndStrangersAreRefusedEverywhere) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/auth/company/users"},
      {"GET", "/api/b2b/company/departments"},
      {"GET", "/api/b2b/company/regions"},
      {"GET", "/analytics/training"},
      {"GET", "/analytics/export"},
      {"GET", "/moderation/reports"},
      {"DELETE", "/moderation/reports/report-1"},
      {"GET", "/auth/sso/config"},
      {"POST", "/auth/sso/config"},
      {"POST", "/auth/sso/scim-token"},
      {"GET", "/api/b2b/lrs"},
      {"PUT", "/api/b2b/employees/b2b-eva"},
      {"DELETE", "/api/b2b/employees/b2b-eva"},
      {"POST", "/api/b2b/employees/bulk-update"},
      {"PUT", "/api/b2b/company/branding"},
      {"GET", "/api/b2b/company/branding/upload-intent?contentType=image%2Fpng"},
      {"GET", "/ecommerce/admin/orders"},
      {"GET", "/ecommerce/admin/stats"},
      {"GET", "/ecommerce/admin/pending-approvals"},
      {"POST", "/ecommerce/admin/orders/order-acme-000001/moderate"},
  };
  for (const auto& [method, path] : routes) {
    SCOPED_TRACE(method + " " + path);
    EXPECT_EQ(call(method, path, "b2b-user", "DEMO_B2B_ACME_KEY").status(), 403);
    // The tenant key alone identifies no person: without a token the answer is 401, while a known
    // user lacking the right gets 403.
    EXPECT_EQ(call(method, path, std::nullopt, "DEMO_B2B_ACME_KEY").status(), 401);
    // A manager of another company, even with Acme's key.
    EXPECT_EQ(call(method, path, "niche-mgr", "DEMO_B2B_ACME_KEY").status(), 403);
  }
  // The data is still there for its own manager.
  http::Response own = call("GET", "/auth/company/users", "b2b-mgr", "DEMO_B2B_ACME_KEY");
  ASSERT_EQ(own.status(), 200);
  // Read after three refused attempts to delete b2b-eva, so the full count also shows that a
  // refusal changes nothing.
  EXPECT_EQ(own.json().size(), 25u);
  // Learners may list the shop.
  EXPECT_EQ(call("GET", "/ecommerce/products", "b2b-user", "DEMO_B2B_ACME_KEY").status(), 200);
}

TEST_F(ConsoleRoutesTest, AnOperatorsTokenOnlyCallActsOnTheTenantLastDiscovered) {
  auto ssoIssuer = [&] {
    // EXPECT is used here because the lambda returns a value, and a failing ASSERT needs a
    // function returning void.
    http::Response reply = call("GET", "/auth/sso/config", "social-adm");
    EXPECT_EQ(reply.status(), 200);
    return reply.json()["ssoConfig"]["issuer"].get<std::string>();
  };
  ASSERT_EQ(call("GET", "/auth/discover", std::nullopt, "DEMO_B2B_ACME_KEY").status(), 200);
  EXPECT_EQ(ssoIssuer(), "acme-academy");
  ASSERT_EQ(call("GET", "/auth/discover", std::nullopt, "DEMO_NICHE_CHEF_KEY").status(), 200);
  // The same call gives another issuer, and only the discovery in between differs.
  EXPECT_EQ(ssoIssuer(), "");
  // With a key, the key decides.
  http::Response keyed = call("GET", "/auth/company/users", "social-adm", "DEMO_B2B_FORJA_KEY");
  // The Chef tenant was discovered last, yet the list belongs to the key sent along.
  ASSERT_EQ(keyed.status(), 200);
  EXPECT_EQ(keyed.json().size(), 2u);
}

TEST_F(ConsoleRoutesTest, TrainingExportIsASpreadsheetFileWithWhatLearnersTyped) {
  http::Response reply = call("GET", "/analytics/export", "b2b-mgr", "DEMO_B2B_ACME_KEY");
  ASSERT_EQ(reply.status(), 200);
  const std::string& body = reply.body();
  // Searching backwards from position 0 can match only at the start, so the file must begin with
  // the UTF-8 byte order mark.
  EXPECT_EQ(body.rfind("\xEF\xBB\xBF", 0), 0u);
  // The field is written the CSV way: wrapped in quotes, with each quote inside it doubled.
  EXPECT_NE(body.find("\"=HYPERLINK(\"\"http://exemplo.invalid\"\",\"\"Gabi\"\")\""), std::string::npos);
  EXPECT_NE(body.find("Segurança no trabalho"), std::string::npos);
  EXPECT_NE(body.find("Nome;E-mail;Vídeo;Conclusão"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::test
