/*
 * Checks how PoaService turns backend replies into status records and reports, what it sends, and
 * what it logs. A table of four calls drives the signed-out, request and failure tests; each
 * call's result is reduced to JSON so that one loop can compare differing return types. The
 * fixture runs each task to its result, either against a scripted backend or against services
 * whose connection is refused. Two tests stand apart from the table: one for the watched
 * percentage, and one that walks a demo video from fresh to certified and then into the report.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using test::Reply;

// The slash in the id makes the path encoding visible: "v/1" has to travel as "v%2F1" in the
// status path, yet stays "v/1" in JSON bodies.
const json kStatus = {
    {"videoId", "v/1"},           {"userId", "b2b-user"},        {"certified", true},
    {"watchedPercentage", 100.0}, {"totalWatchTimeSeconds", 95}, {"checkpointsPassed", json::array()}};

// An absent status becomes JSON null, a present one its video id.
json poaValue(std::optional<app::PoaStatusModel> status) { return status ? json(status->videoId()) : json(); }
// A failed report becomes the string "failed", so it can't be mistaken for a successful report
// with no rows, which becomes [].
json poaValue(PoaService::Report report) {
  if (report.failed) return "failed";
  json titles = json::array();
  for (const auto& row : report.rows) titles.push_back(row.videoTitle());
  return titles;
}

// Overload resolution on the awaited type picks the matching poaValue. The task is taken by value,
// so the coroutine frame owns it until it finishes.
template <typename T>
async::Task<json> poaJson(async::Task<T> task) {
  co_return poaValue(co_await task);
}

struct PoaCall {
  std::string name;
  std::string method;
  // Pattern the reply is registered under; path below is the concrete, encoded form used to look
  // the request up.
  std::string route;
  std::string path;
  std::function<async::Task<json>(PoaService&)> call;
  // Compared as text, so key order and number format count: 100 has to appear as 100.0.
  std::string body;
  // Expected result while signed out. For the report this is an empty list, not "failed".
  json neutral;
  std::string failureLog;
};

// Arguments and body fields differ in order: certifyCompletion(95, "v/1", 100) takes seconds first
// and percentage last, while its body puts videoId first, then watchedPercentage 100.0, then
// totalWatchTimeSeconds 95.
std::vector<PoaCall> poaCalls() {
  return {
      {"getMyPoaStatus", "GET", "/api/b2b/poa/status/:id", "/api/b2b/poa/status/v%2F1",
       [](PoaService& s) { return poaJson(s.getMyPoaStatus("v/1")); }, "", json(), "Error getting PoA status: "},
      {"recordCheckpoint", "POST", "/api/b2b/poa/checkpoint", "/api/b2b/poa/checkpoint",
       [](PoaService& s) { return poaJson(s.recordCheckpoint("Quem fornece o EPI?", "v/1")); },
       R"({"videoId":"v/1","questionId":"Quem fornece o EPI?","answeredCorrectly":true})", json(),
       "Error recording checkpoint: "},
      {"certifyCompletion", "POST", "/api/b2b/poa/certify", "/api/b2b/poa/certify",
       [](PoaService& s) { return poaJson(s.certifyCompletion(95, "v/1", 100)); },
       R"({"videoId":"v/1","watchedPercentage":100.0,"totalWatchTimeSeconds":95})", json(),
       "Error certifying PoA completion: "},
      {"getPoaReport", "GET", "/api/b2b/poa/report", "/api/b2b/poa/report",
       [](PoaService& s) { return poaJson(s.getPoaReport()); }, "", json::array(), "Error getting PoA report: "},
  };
}

class PoaServiceTest : public FeedFixture {
 protected:
  // The caller picks the services, so the same table entry can run against a working or a refusing
  // connection.
  json call(const PoaCall& c, Services& on) { return run(c.call(*on.poa)); }
  void answer(const PoaCall& c, Reply reply) {
    backend.reset();
    backend.on(c.method, c.route, std::move(reply));
  }
};

TEST_F(PoaServiceTest, SignedOutNothingIsSent) {
  for (const auto& c : poaCalls()) {
    SCOPED_TRACE(c.name);
    answer(c, Reply::json(200, c.name == "getPoaReport" ? json::array() : kStatus));
    EXPECT_EQ(call(c, live), c.neutral);
  }
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(PoaServiceTest, RequestsCarryTheTokenWithoutTenantKeyAndTheirBodiesInOrder) {
  signIn();
  for (const auto& c : poaCalls()) {
    SCOPED_TRACE(c.name);
    // The report gets one row titled "EPI", so its expected value is ["EPI"]; the other calls echo
    // the id from kStatus.
    const json reply = c.name == "getPoaReport" ? json::array({{{"videoTitle", "EPI"}}}) : kStatus;
    answer(c, Reply::json(200, reply));
    EXPECT_EQ(call(c, live), c.name == "getPoaReport" ? json::array({"EPI"}) : json("v/1"));
    const auto sent = onlyRequestTo(c.path);
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.body, c.body);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
  }
}

// Values are limited to 0 through 100: 103.4 is sent as 100.0 and -1 as 0.0. NaN needs its own
// handling, because it fails every ordered comparison and nlohmann::json would write it as null;
// it is expected as 0.0.
TEST_F(PoaServiceTest, WatchedShareIsSentAsAPercentageWithinAWholeViewing) {
  signIn();
  struct Case {
    double given;
    std::string sent;
  };
  const std::vector<Case> cases = {{100, "100.0"},   {42.5, "42.5"}, {0, "0.0"},
                                   {103.4, "100.0"}, {-1, "0.0"},    {std::numeric_limits<double>::quiet_NaN(), "0.0"}};
  backend.reset();
  backend.on("POST", "/api/b2b/poa/certify", Reply::json(200, kStatus));
  for (const auto& c : cases) run(live.poa->certifyCompletion(10, "v", c.given));
  const auto sent = requestsTo("/api/b2b/poa/certify");
  // Stops here on a count mismatch, since the loop below indexes sent by case position.
  ASSERT_EQ(sent.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(sent[i].body,
              R"({"videoId":"v","watchedPercentage":)" + cases[i].sent + R"(,"totalWatchTimeSeconds":10})");
  }
}

TEST_F(PoaServiceTest, OnlyA200SucceedsAndOnlyFailuresAreLogged) {
  signIn();
  for (const auto& c : poaCalls()) {
    const bool report = c.name == "getPoaReport";
    struct Case {
      std::string name;
      std::optional<Reply> reply;  // none: the connection is refused
      json expected;
      // Not the same as failing: 201 and 500 give a failed result with no log line, whereas an
      // unreadable 200 or a refused connection is logged.
      bool logged;
    };
    // The report signals failure through its flag, the other calls through an empty optional,
    // hence two expected values.
    const json failed = report ? json("failed") : json();
    // The same body can be right for one call and wrong for another: [] is a valid empty report
    // but no status record, and kStatus is the reverse. The 201 case carries a body that would
    // decode, so only the status code can make it fail.
    const std::vector<Case> cases = {
        {"created", Reply::json(201, report ? json::array() : kStatus), failed, false},
        {"server error", Reply::json(500, json::object()), failed, false},
        {"empty list", Reply::json(200, json::array()), report ? json::array() : json(), !report},
        {"object instead of list", Reply::json(200, kStatus), report ? failed : json("v/1"), report},
        {"undecodable record",
         Reply::json(200, report ? json::array({{{"certified", "yes"}}}) : json{{"certified", 1}}), failed, true},
        {"not JSON", Reply::text(200, "<html></html>", "text/html"), failed, true},
        {"no connection", std::nullopt, failed, true},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(c.name + ": " + k.name);
      // Created per case, so a line logged by an earlier case can't satisfy this one.
      test::LogCapture lines;
      json result;
      if (k.reply) {
        answer(c, *k.reply);
        result = call(c, live);
      } else {
        result = call(c, refusing);
      }
      EXPECT_EQ(result, k.expected);
      EXPECT_EQ(lines.contains(c.failureLog), k.logged) << lines.joined();
      EXPECT_FALSE(logsShowToken(lines)) << lines.joined();
    }
  }
}

// The steps build on each other: the checkpoint and certification change the stored status that
// the later read and the manager's report depend on.
TEST_F(PoaServiceTest, DemoRecordsCheckpointsCertifiesAndReportsToTheCompany) {
  signIn();
  const std::string video = "demo-acme-1";
  auto fresh = run(live.poa->getMyPoaStatus(video));
  ASSERT_TRUE(fresh) << logs.joined();
  EXPECT_FALSE(fresh->certified());
  EXPECT_TRUE(fresh->checkpointsPassed().empty());

  auto checked = run(live.poa->recordCheckpoint("Quem fornece o EPI?", video));
  ASSERT_TRUE(checked);
  ASSERT_EQ(checked->checkpointsPassed().size(), 1u);
  EXPECT_EQ(checked->checkpointsPassed()[0].questionId(), "Quem fornece o EPI?");
  EXPECT_TRUE(checked->checkpointsPassed()[0].answeredCorrectly());

  auto certified = run(live.poa->certifyCompletion(95, video, 100.0));
  ASSERT_TRUE(certified);
  EXPECT_TRUE(certified->certified());
  EXPECT_EQ(certified->watchedPercentage(), 100.0);
  EXPECT_EQ(certified->totalWatchTimeSeconds(), 95);
  // Reading again has to give the record certification returned, while an unknown video gives no
  // status at all, unlike the uncertified one a known video starts with.
  EXPECT_EQ(run(live.poa->getMyPoaStatus(video)), certified);
  EXPECT_EQ(run(live.poa->getMyPoaStatus("unknown")), std::nullopt);

  // Learners may not read the company's report; its manager may.
  EXPECT_TRUE(run(live.poa->getPoaReport()).failed);
  // The session has to change from learner to manager before the report can succeed.
  run(auth->logout());
  signIn(kManagerEmail);
  auto report = run(live.poa->getPoaReport());
  ASSERT_FALSE(report.failed) << logs.joined();
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].videoTitle(), "Segurança no trabalho: uso de EPI");
  EXPECT_EQ(report.rows[0].username(), "bruno");
  EXPECT_EQ(report.rows[0].email(), "bruno@acme.demo");
  EXPECT_TRUE(report.rows[0].certified());
  EXPECT_TRUE(report.rows[0].certifiedAt().has_value());
}

}  // namespace
}  // namespace quorlen::services
