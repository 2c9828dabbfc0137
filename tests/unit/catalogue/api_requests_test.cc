/*
 * Drives ApiService calls against the test backend and checks the requests sent, the values
 * returned and the failure lines logged. A table describes each call once, with its result turned
 * into JSON, and four tests loop over it for the rules the calls share; the later tests cover what
 * is particular to single calls. In the table loops each round resets the backend, then registers
 * its replies, then makes the call, because the checks count requests and would otherwise see
 * those of earlier rounds.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/request.h"
#include "tests/unit/catalogue/catalogue_fixture.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;
using Items = std::vector<std::pair<std::string, std::string>>;

// The result type of a task selects the overload by exact match. That matters because json
// converts implicitly from many types, so another overload could step in for a missing one.
json asValue(json value) { return value; }
json asValue(std::optional<json> value) { return value ? *value : json(); }
json asValue(std::optional<std::string> value) { return value ? json(*value) : json(); }

// Every result as JSON, none as null, so one table holds them all.
template <typename T>
async::Task<json> asJson(async::Task<T> task) {
  // The task was taken by value, so it lives in this coroutine's frame until the awaited result
  // has arrived.
  co_return asValue(co_await task);
}

// One row of the table: how to make a call and what it must give when it fails. Each test that
// loops over apiRequests() picks up a new row, so its fields must fit all of them.
struct ApiRequest {
  std::string name;
  std::string method;
  std::vector<std::string> paths;  // the first is asked first
  std::function<async::Task<json>(ApiService&)> call;
  // What the call must return after a refusal, a failure or a timeout. It is null for calls that
  // return an empty optional, since asValue() maps it so.
  json neutral;
  std::string failureLog;
  // False for the CSV export. That skips the wrong-type test and makes the malformed reply
  // undecodable text instead of broken JSON.
  bool readsJson = true;
};

// Used by the table and by the fallback test, so both expect the same neutral value. nlohmann
// reads a list made up of pairs that start with a string as an object.
json defaultStatus() { return {{"direct", false}, {"everyone", false}, {"any", false}}; }

std::vector<ApiRequest> apiRequests() {
  // The audit log row asks for page 3 and its neutral value names page 3 as well: the fallback
  // echoes the page asked for, not a fixed first page. Only the notification status has two paths.
  return {
      {"searchVideos",
       "GET",
       {"/videos/search"},
       [](ApiService& a) { return asJson(a.searchVideos("aula")); },
       json(),
       "Error searching videos: "},
      {"getNotificationStatus",
       "GET",
       {"/notifications/unread-status", "/notifications/status"},
       [](ApiService& a) { return asJson(a.getNotificationStatus()); },
       defaultStatus(),
       "Error getting notification status: "},
      {"fetchAuditLogs",
       "GET",
       {"/api/audit-logs"},
       [](ApiService& a) { return asJson(a.fetchAuditLogs(std::nullopt, std::nullopt, std::nullopt, 3)); },
       {{"logs", json::array()}, {"total", 0}, {"page", 3}, {"totalPages", 1}},
       "Error fetching audit logs: "},
      {"exportAuditLogs",
       "GET",
       {"/api/audit-logs/export"},
       [](ApiService& a) { return asJson(a.exportAuditLogs(std::nullopt, std::nullopt, std::nullopt)); },
       json(),
       "Error exporting audit logs: ",
       false},
      {"verifyAuditIntegrity",
       "GET",
       {"/api/audit-logs/verify"},
       [](ApiService& a) { return asJson(a.verifyAuditIntegrity(std::nullopt)); },
       json(),
       "Error verifying audit integrity: "},
      {"getTimeSeriesMetrics",
       "GET",
       {"/health/timeseries"},
       [](ApiService& a) { return asJson(a.getTimeSeriesMetrics("1h")); },
       json(),
       "Error fetching time-series metrics: "},
      {"getRecentIncidents",
       "GET",
       {"/health/incidents"},
       [](ApiService& a) { return asJson(a.getRecentIncidents()); },
       json::array(),
       "Error fetching recent incidents: "},
      {"triggerTestAlert",
       "POST",
       {"/health/test-alert"},
       [](ApiService& a) { return asJson(a.triggerTestAlert("critical")); },
       json(),
       "Error triggering test alert: "},
      {"triggerHealthDigest",
       "POST",
       {"/health/digest"},
       [](ApiService& a) { return asJson(a.triggerHealthDigest()); },
       json(),
       "Error triggering health digest: "},
      {"fetchConsumptionHistory",
       "GET",
       {"/api/admin/consumption-history"},
       [](ApiService& a) { return asJson(a.fetchConsumptionHistory(std::nullopt)); },
       json(),
       "Error fetching consumption history: "},
      {"fetchTenantMetrics",
       "GET",
       {"/api/admin/tenant-metrics"},
       [](ApiService& a) { return asJson(a.fetchTenantMetrics(std::nullopt)); },
       json(),
       "Error fetching tenant metrics: "},
  };
}

class ApiRequestsTest : public CatalogueFixture {
 protected:
  json call(const ApiRequest& request, ApiService& on) { return run(request.call(on)); }
  json call(const ApiRequest& request) { return call(request, *api); }
};

TEST_F(ApiRequestsTest, EveryRequestButTheSearchCarriesTheSignedInTokenAndNoneTheTenantKey) {
  // The signed-in round has to come first: its session is the one that the logout of the second
  // round ends.
  for (bool signedIn : {true, false}) {
    if (signedIn) signIn();
    if (!signedIn) run(auth->logout());
    for (const auto& request : apiRequests()) {
      SCOPED_TRACE(request.name + (signedIn ? " signed in" : " signed out"));
      // Both rounds ask the same paths, and onlyRequestTo() accepts exactly one request, so the
      // count must start afresh for each call.
      backend.reset();
      for (const auto& path : request.paths) backend.on(request.method, path, Reply::json(200, json::object()));
      call(request);

      const auto sent = onlyRequestTo(request.paths.front());
      EXPECT_EQ(sent.method, request.method);
      EXPECT_EQ(sent.header("Content-Type"), "application/json");
      // Expecting nullopt asserts that the header is missing altogether; an empty value would
      // fail. The signed-in session does have a tenant key, as signIn() checks, so these calls
      // leave it out although it is there.
      EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
      const bool bearer = signedIn && request.name != "searchVideos";
      EXPECT_EQ(sent.header("Authorization"),
                bearer ? std::optional<std::string>(std::string("Bearer ") + kToken) : std::nullopt);
    }
  }
}

TEST_F(ApiRequestsTest, FailuresAndRefusalsGiveTheNeutralValueAndOnlyFailuresAreLogged) {
  signIn();
  // Only refusingApi is built with the refusing address. The ordinary api keeps talking to the
  // backend, which the cases with a reply depend on.
  useRefusingBackend();
  struct Failure {
    std::string name;
    bool logged;
  };
  for (const auto& request : apiRequests()) {
    // Built anew for each row because the malformed reply depends on readsJson: JSON that is cut
    // off, or, for the export, bytes that are not valid in the UTF-8 its header declares. The 404
    // body says direct is true while the neutral status says false, so using a refusal's body
    // would show.
    const std::vector<std::pair<Failure, std::optional<Reply>>> failures = {
        {{"status 500", false}, Reply::json(500, {{"error", "boom"}})},
        {{"status 404", false}, Reply::json(404, {{"direct", true}})},
        {{"malformed reply", true},
         request.readsJson ? Reply::text(200, "{\"logs\": [", "application/json")
                           : Reply::bytes(200, "id;a\xff\xfe", "text/csv; charset=utf-8")},
        {{"refused connection", true}, std::nullopt},
    };
    for (const auto& [failure, reply] : failures) {
      SCOPED_TRACE(request.name + ": " + failure.name);
      // Made per case, so that a line logged by an earlier case cannot satisfy this one.
      test::LogCapture lines;
      backend.reset();
      json result;
      if (reply) {
        for (const auto& path : request.paths) backend.on(request.method, path, *reply);
        result = call(request);
      } else {
        result = call(request, *refusingApi);
      }
      EXPECT_EQ(result, request.neutral);
      EXPECT_EQ(lines.contains(request.failureLog), failure.logged) << lines.joined();
    }
  }
}

TEST_F(ApiRequestsTest, AReplyOfTheWrongJsonTypeIsAFailure) {
  signIn();
  for (const auto& request : apiRequests()) {
    if (!request.readsJson) continue;
    SCOPED_TRACE(request.name);
    test::LogCapture lines;
    backend.reset();
    // The search expects a list and gets an object; the other JSON calls expect an object and get
    // a list. Both are valid JSON, so only a check of the type can reject them.
    const json wrong = request.name == "searchVideos" ? json::object() : json::array();
    for (const auto& path : request.paths) backend.on(request.method, path, Reply::json(200, wrong));
    EXPECT_EQ(call(request), request.neutral);
    EXPECT_TRUE(lines.contains(request.failureLog)) << lines.joined();
  }
}

// Steps the fake clock to one millisecond before each limit and then onto it. For
// getTimeSeriesMetrics the task must still be pending at 4999ms, and 1ms later the neutral value
// must be there.
TEST_F(ApiRequestsTest, RequestsGiveUpAtTheirTimeLimits) {
  signIn();
  const std::vector<std::pair<std::string, std::chrono::milliseconds>> limits = {
      {"getTimeSeriesMetrics", 5000ms}, {"getRecentIncidents", 4000ms}, {"triggerTestAlert", 6000ms}};
  for (const auto& request : apiRequests()) {
    auto limit = std::find_if(limits.begin(), limits.end(), [&](const auto& l) { return l.first == request.name; });
    const bool limited = limit != limits.end();
    SCOPED_TRACE(request.name);
    test::LogCapture lines;
    backend.reset();
    backend.on(request.method, request.paths.front(), Reply::never());

    auto task = request.call(*api);
    // The request must have reached the backend before the clock moves; otherwise time could pass
    // before the limit has started to count.
    ASSERT_TRUE(backend.waitForRequests(1));
    // No limit of its own: the deadline every request has.
    clock.advance((limited ? limit->second : http::Request::kDefaultTimeout) - 1ms);
    backend.roundTrip();
    ASSERT_FALSE(task.done());
    clock.advance(1ms);
    EXPECT_EQ(test::await(task), request.neutral);
    EXPECT_TRUE(lines.contains(request.failureLog)) << lines.joined();
  }
}

TEST_F(ApiRequestsTest, SearchTextReachesTheBackendWholeAndTheListComesBack) {
  const json found = json::array({{{"public_id", "v1"}}, {{"public_id", "v2"}}});
  backend.on("GET", "/videos/search", Reply::json(200, found));
  // Holds characters that would change the query if sent raw: & would start another parameter, #
  // would cut off the rest as a fragment, + could be read back as a space and % would start an
  // escape.
  const std::string typed = "segurança & saúde #1 / 50% + ?x=y";

  EXPECT_EQ(run(api->searchVideos(typed)), std::optional<json>(found));

  const auto sent = onlyRequestTo("/videos/search");
  EXPECT_EQ(sent.queryItems(), (Items{{"q", typed}})) << sent.query;
}

TEST_F(ApiRequestsTest, NotificationStatusFallsBackToTheOlderAddressAfterAnyOtherAnswer) {
  signIn();
  // The two statuses differ in direct and everyone, so the returned value shows which address it
  // came from.
  const json unread = {{"direct", true}, {"everyone", false}, {"any", true}};
  const json older = {{"direct", false}, {"everyone", true}, {"any", true}};
  struct Case {
    std::string name;
    Reply first;
    Reply second;
    json expected;
    // Tells a final answer from a fallback where the result cannot: two rows expect the default
    // status, one with the second address asked and one without.
    std::size_t secondAsked;
  };
  // A 204 counts as no answer and leads to the second address. A 200 whose body cannot be read is
  // still final: the default status comes back and the second address is not asked, although it
  // would have answered.
  const std::vector<Case> cases = {
      {"first answers", Reply::json(200, unread), Reply::json(200, older), unread, 0},
      {"first missing", Reply::json(404, {{"error", "Not found"}}), Reply::json(200, older), older, 1},
      {"first redirects elsewhere", Reply::json(204, json::object()), Reply::json(200, older), older, 1},
      {"both fail", Reply::json(500, json::object()), Reply::json(503, json::object()), defaultStatus(), 1},
      {"first unreadable", Reply::text(200, "<html>", "text/html"), Reply::json(200, older), defaultStatus(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    backend.on("GET", "/notifications/unread-status", c.first);
    backend.on("GET", "/notifications/status", c.second);
    EXPECT_EQ(run(api->getNotificationStatus()), c.expected);
    EXPECT_EQ(requestsTo("/notifications/status").size(), c.secondAsked);
  }
}

TEST_F(ApiRequestsTest, AuditQueriesSendPageAndLimitFirstAndOnlyTheFiltersGiven) {
  signIn();
  // This reply names page 2 but also answers the call that asks for page 3, so equality with it
  // shows that the reply is handed on as it came.
  const json page = {{"logs", json::array({{{"action", "LOGIN"}}})}, {"total", 16}, {"page", 2}, {"totalPages", 2}};
  backend.on("GET", "/api/audit-logs", Reply::json(200, page));
  backend.on("GET", "/api/audit-logs/export", Reply::bytes(200, "action;actor\nLOGIN;Jos\xe9\n", "text/csv"));
  backend.on("GET", "/api/audit-logs/verify", Reply::json(200, {{"isValid", true}}));

  EXPECT_EQ(run(api->fetchAuditLogs(std::nullopt, std::nullopt, std::nullopt, 3)), page);
  // The filters go in as action, actor email and company. An empty text counts as no filter, just
  // like nullopt.
  EXPECT_EQ(run(api->fetchAuditLogs("", "ana@x.com & co", "company-acme", 2)), page);
  // Without a charset, a reply that is not JSON reads as Latin-1.
  EXPECT_EQ(run(api->exportAuditLogs("VIDEO_DELETE", "", std::nullopt)), "action;actor\nLOGIN;José\n");
  EXPECT_EQ(run(api->exportAuditLogs(std::nullopt, "ana@x.com", "c1")), "action;actor\nLOGIN;José\n");
  EXPECT_EQ(run(api->verifyAuditIntegrity(std::nullopt)), json({{"isValid", true}}));
  EXPECT_EQ(run(api->verifyAuditIntegrity("company-acme")), json({{"isValid", true}}));

  // requestsTo() compares the whole path, so the export and verify requests are not among these.
  auto pages = requestsTo("/api/audit-logs");
  ASSERT_EQ(pages.size(), 2u);
  // The raw text fixes the order of the two parameters. The caller passes only the page; the limit
  // of 15 is added by the service.
  EXPECT_EQ(pages[0].query, "page=3&limit=15");
  EXPECT_EQ(pages[1].queryItems(),
            (Items{{"page", "2"}, {"limit", "15"}, {"companyId", "company-acme"}, {"actorEmail", "ana@x.com & co"}}));
  auto exports = requestsTo("/api/audit-logs/export");
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0].queryItems(), (Items{{"format", "csv"}, {"action", "VIDEO_DELETE"}}));
  EXPECT_EQ(exports[1].queryItems(), (Items{{"format", "csv"}, {"companyId", "c1"}, {"actorEmail", "ana@x.com"}}));
  auto checks = requestsTo("/api/audit-logs/verify");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].query, "");
  EXPECT_EQ(checks[1].queryItems(), (Items{{"companyId", "company-acme"}}));
}

TEST_F(ApiRequestsTest, UsageReadsNameTheCompanyInQueryAndHeaderTogether) {
  signIn();
  backend.on("GET", "/api/admin/consumption-history", Reply::json(200, {{"months", json::array()}}));
  backend.on("GET", "/api/admin/tenant-metrics", Reply::json(200, {{"users", 3}}));
  struct Case {
    std::string name;
    bool metrics;
    std::optional<std::string> given;
    bool signedIn;
    std::optional<std::string> expected;
  };
  // Without a choice, metrics fall back to the signed-in user's company while history sends no
  // company. The signed-out row must stay last, because nothing here signs in again.
  const std::vector<Case> cases = {
      {"metrics of a chosen company", true, "company-x", true, "company-x"},
      {"metrics default to the user's company", true, std::nullopt, true, kCompany},
      {"an empty choice is no choice", true, "", true, kCompany},
      {"history of a chosen company", false, "company-x", true, "company-x"},
      {"history without a company sends none", false, std::nullopt, true, std::nullopt},
      {"history with an empty company sends none", false, "", true, std::nullopt},
      {"metrics signed out without a company", true, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.signedIn) run(auth->logout());
    const std::string path = c.metrics ? "/api/admin/tenant-metrics" : "/api/admin/consumption-history";
    // Requests pile up over the rows, since the backend is not reset here, so the new one is found
    // by counting before the call and taking the last.
    const std::size_t before = requestsTo(path).size();
    const auto result = c.metrics ? run(api->fetchTenantMetrics(c.given)) : run(api->fetchConsumptionHistory(c.given));
    EXPECT_TRUE(result.has_value());
    const auto sent = requestsTo(path);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().queryValue("companyId"), c.expected);
    EXPECT_EQ(sent.back().header("x-company-id"), c.expected);
  }
}

TEST_F(ApiRequestsTest, IncidentsAreTheObjectsOfTheIncidentsList) {
  signIn();
  const json incidents = json::array({{{"id", "i1"}, {"severity", "high"}}, {{"id", "i2"}}});
  struct Case {
    std::string name;
    json reply;
    json expected;
    bool logged;
  };
  // A missing list or a value of another type quietly gives an empty list. One bad element, here
  // the 7, drops the whole list, including the valid object before it, and is logged.
  const std::vector<Case> cases = {
      {"a list", {{"incidents", incidents}, {"total", 2}}, incidents, false},
      {"no list", {{"total", 0}}, json::array(), false},
      {"not a list", {{"incidents", "none"}}, json::array(), false},
      {"an element that is not an object", {{"incidents", json::array({{{"id", "i1"}}, 7})}}, json::array(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture lines;
    backend.on("GET", "/health/incidents", Reply::json(200, c.reply));
    EXPECT_EQ(run(api->getRecentIncidents()), c.expected);
    EXPECT_EQ(lines.contains("Error fetching recent incidents: "), c.logged);
  }
}

TEST_F(ApiRequestsTest, HealthCommandsSendTheirBodiesAndReturnTheReply) {
  signIn();
  backend.on("POST", "/health/test-alert", Reply::json(200, {{"sent", true}}));
  backend.on("POST", "/health/digest", Reply::json(200, {{"queued", true}}));
  backend.on("GET", "/health/timeseries", Reply::json(200, {{"points", json::array()}}));

  EXPECT_EQ(run(api->triggerTestAlert("warning")), json({{"sent", true}}));
  EXPECT_EQ(run(api->triggerHealthDigest()), json({{"queued", true}}));
  EXPECT_EQ(run(api->getTimeSeriesMetrics("24h")), json({{"points", json::array()}}));

  // Compared as text, so key order counts: severity comes before component, the reverse of the
  // sorted order a plain nlohmann json object would write.
  EXPECT_EQ(onlyRequestTo("/health/test-alert").body,
            R"({"severity":"warning","component":"Simulação Painel Super Admin"})");
  EXPECT_EQ(onlyRequestTo("/health/digest").body, "");
  EXPECT_EQ(onlyRequestTo("/health/timeseries").queryItems(), (Items{{"window", "24h"}}));
}

}  // namespace
}  // namespace quorlen::services
