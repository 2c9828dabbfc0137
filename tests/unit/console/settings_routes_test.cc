#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using SettingsJson = nlohmann::ordered_json;

class SettingsRoutesTest : public ::testing::Test {
 protected:
  SettingsRoutesTest() { installSettingsSampleData(backend); }

  http::Response call(const std::string& method, const std::string& path, const std::optional<std::string>& user,
                      SettingsJson body = SettingsJson::object()) {
    http::Request request(method, backend.baseUrl() + path);
    if (user) request.addHeader("Authorization", "Bearer demo-token-" + *user);
    if (method == "POST") request.setJson(std::move(body));
    return await(client.send(std::move(request)));
  }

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
    EXPECT_EQ(call(method, path, std::nullopt).status(), 401);
    EXPECT_EQ(call(method, path, "b2b-user").status(), 403);
    EXPECT_EQ(call(method, path + "?companyId=company-chef", "b2b-mgr").status(), 403);
  }
  EXPECT_EQ(call("GET", "/api/audit-logs?companyId=company-chef", "social-adm").status(), 200);
}

TEST_F(SettingsRoutesTest, DISABLED_TheTrailIsAChainThatGrowsWithEveryChange) {
  http::Response first = call("GET", "/api/audit-logs/verify", "b2b-mgr");
  ASSERT_EQ(first.status(), 200);
  const SettingsJson before = SettingsJson::parse(first.body());
  EXPECT_EQ(before["isValid"], true);
  const std::int64_t count = before["totalLogs"].get<std::int64_t>();
  ASSERT_GT(count, 15);

  SettingsJson rules = {{"enableWhatsAppReminders", true}, {"reminderIntervals", {3}}};
  ASSERT_EQ(call("POST", "/api/nudges/config", "b2b-mgr", rules).status(), 200);
  EXPECT_EQ(SettingsJson::parse(call("GET", "/api/nudges/config", "b2b-mgr").body())["reminderIntervals"],
            SettingsJson({3}));
  EXPECT_EQ(
      call("POST", "/api/nudges/manual-nudge", "b2b-mgr", SettingsJson{{"userId", "u-x"}, {"videoId", "v"}}).status(),
      404);

  const SettingsJson after = SettingsJson::parse(call("GET", "/api/audit-logs/verify", "b2b-mgr").body());
  EXPECT_EQ(after["isValid"], true);
  EXPECT_EQ(after["totalLogs"], count + 1);
  const SettingsJson page = SettingsJson::parse(call("GET", "/api/audit-logs?page=1&limit=15", "b2b-mgr").body());
  ASSERT_EQ(page["logs"].size(), 15u);
  const SettingsJson& newest = page["logs"][0];
  EXPECT_EQ(newest["action"], "UPDATE_NUDGE_CONFIG");
  EXPECT_EQ(newest["previousHash"], page["logs"][1]["hash"]);
  EXPECT_EQ(newest["hash"].get<std::string>().size(), 64u);
  for (const char* key : {"timestamp", "company_id", "actorRole", "ipAddress", "details", "targetResource"}) {
    EXPECT_TRUE(newest.contains(key)) << key;
  }
  EXPECT_EQ(page["totalPages"], (count + 1 + 14) / 15);
}

}  // namespace
}  // namespace quorlen::test
