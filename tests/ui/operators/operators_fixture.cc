/*
 * Prepares a backend that answers like a healthy system, so a test overrides just the routes it
 * cares about. The constructor registers the replies, openDashboard signs the operator in and
 * shows the page, and requestsFor and snackSays then tell what was sent and what the user was
 * told. Replies can be changed before the dashboard is opened or between two runs.
 */
#include "tests/ui/operators/operators_fixture.h"

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"

namespace quorlen::app {

using nlohmann::ordered_json;
using test::Reply;

OperatorsTest::OperatorsTest() {
  // The second company has no key, subscription, limits or consumption, so the list also holds an
  // entry with its optional parts absent.
  companies = ordered_json::array(
      {{{"company_id", "c1"},
        {"appName", "Acme"},
        {"businessModel", "b2b"},
        {"apiKey", kAcmeKey},
        {"subscription", {{"planId", "enterprise"}}},
        {"usageLimits", {{"maxSeats", 50}, {"maxStorageGB", 100}, {"maxAiTokens", 200000}}},
        {"consumption", {{"watchMinutesMonth", 1280}, {"currentUsers", 42}, {"aiTokensPercent", 89.6}}}},
       {{"company_id", "c2"}, {"appName", "Chef Club"}, {"businessModel", "niche"}}});
  // The handler reads the member at each request, so a test can edit companies after construction
  // and the next read returns the edit.
  backend.onHandler("GET", "/api/admin/companies/usage",
                    [this](const test::RecordedRequest&) { return Reply::json(200, companies); });
  backend.on("PUT", "/api/admin/companies/:id/limits", Reply::json(200, {{"success", true}}));
  backend.on("GET", "/health/ready", Reply::json(200, healthyReport()));
  backend.on("GET", "/health/incidents", Reply::json(200, {{"incidents", ordered_json::array()}}));
  backend.onHandler("GET", "/health/timeseries", [](const test::RecordedRequest& request) {
    // A missing window counts as one other than 6h and gets two samples. The 6h series has three,
    // which lets a test tell which one was drawn.
    const std::string window = request.queryValue("window").value_or("");
    return Reply::json(200, seriesOf(window == "6h" ? std::vector<double>{6, 6, 60} : std::vector<double>{24, 240}));
  });
}

ordered_json OperatorsTest::healthyReport() {
  return {{"status", "ok"},
          {"checks",
           {{"database", {{"status", "UP"}, {"latencyMs", 3}}},
            {"cache", {{"status", "UP"}, {"provider", "Redis Cloud"}}},
            {"system", {{"uptimeSeconds", 90}, {"memoryUsageMB", 312}}},
            {"storage", {{"status", "UP"}}},
            {"ai", {{"status", "UP"}}},
            {"alerts", {{"channels", {"Telegram"}}}}}}};
}

ordered_json OperatorsTest::seriesOf(std::vector<double> memory) {
  ordered_json points = ordered_json::array();
  for (std::size_t i = 0; i < memory.size(); ++i) {
    // Labels start at 10:00 and rise by one hour per sample. Just the memory figure varies; the
    // hit rate is text with a percent sign, unlike the numeric fields.
    points.push_back({{"timeLabel", std::to_string(10 + i) + ":00"},
                      {"memoryUsedMB", memory[i]},
                      {"mongoLatencyMs", 4},
                      {"redisLatencyMs", 2},
                      {"hitRatePercent", "97%"}});
  }
  return {{"points", points}, {"stats", {{"mongo", {{"min", 4}, {"avg", 4}, {"max", 4}}}}}};
}

GlobalUsageDashboard& OperatorsTest::openDashboard(int initialTab, bool standalone) {
  signIn(kOperator);
  return show(std::make_unique<GlobalUsageDashboard>(initialTab, standalone));
}

std::vector<test::RecordedRequest> OperatorsTest::requestsFor(const std::string& method,
                                                              const std::string& path) const {
  // Compares the whole path, and keeps the order of the backend's log.
  std::vector<test::RecordedRequest> found;
  for (const auto& request : backend.requests())
    if (request.method == method && request.path == path) found.push_back(request);
  return found;
}

bool OperatorsTest::snackSays(const std::string& text) {
  return test::pumpUntil([&] { return shell->messenger().isShowing() && shell->messenger().currentText() == text; });
}

}  // namespace quorlen::app
