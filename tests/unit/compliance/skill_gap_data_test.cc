/*
 * Checks the skill-gap service and its provider against scripted replies: learning plans for one
 * collaborator, the heatmap, and the consolidation of a department's gaps. Plans pass through the
 * provider without being kept, while the heatmap is stored there and read again after an accepted
 * consolidation. Notification counts and the recorded requests show which of these steps ran. Held
 * replies test that an outdated read, or one begun by another user, changes nothing.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/unit/compliance/compliance_backend_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using Pdi = services::SkillGapService::Pdi;
using test::Reply;

// ":id" stands for a single path segment, so an id with a slash has to be encoded to match.
constexpr const char* kCollaboratorRoute = "/api/b2b/analytics/skill-gap/collaborator/:id";

class SkillGapDataTest : public ComplianceBackendFixture {};

TEST_F(SkillGapDataTest, PlanRequestTellsAFailureFromNoPlan) {
  signIn();
  const json plan = {{"summary", "Forte em segurança"}, {"recommendations", json::array({"Revisar EPI"})}};
  struct Case {
    std::string name;
    std::optional<Reply> reply;  // none: the connection is refused
    Pdi::Outcome outcome;
    std::string failure;  // expected start of the failure text
    bool logged;
  };
  // Only a 200 with an object is a plan and only a 404 means there is none; the other replies are
  // failures. An HTTP status is reported in the failure text but not logged, while a malformed
  // reply or a lost connection is logged too.
  const std::vector<Case> cases = {
      {"plan", Reply::json(200, plan), Pdi::Outcome::Plan, "", false},
      {"no plan", Reply::json(404, json{{"message", "not found"}}), Pdi::Outcome::NoPlan, "", false},
      {"server error", Reply::json(500, json::object()), Pdi::Outcome::Failed, "HTTP 500", false},
      {"refused caller", Reply::json(403, json::object()), Pdi::Outcome::Failed, "HTTP 403", false},
      {"created is not a plan", Reply::json(201, plan), Pdi::Outcome::Failed, "HTTP 201", false},
      {"list instead of object", Reply::json(200, json::array()), Pdi::Outcome::Failed, "the reply", true},
      {"no connection", std::nullopt, Pdi::Outcome::Failed, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also empties the record of requests, which is why each case can expect exactly one below.
    backend.reset();
    test::LogCapture caseLogs;
    if (c.reply) backend.on("GET", kCollaboratorRoute, *c.reply);
    services::SkillGapService& service = c.reply ? *skillGaps : *refusingSkillGaps;
    const Pdi answer = test::await(service.fetchCollaboratorPdi("e/1"));
    EXPECT_EQ(answer.outcome, c.outcome);
    if (c.outcome == Pdi::Outcome::Plan) {
      EXPECT_EQ(answer.plan, plan);
    }
    if (c.outcome == Pdi::Outcome::Failed) {
      EXPECT_FALSE(answer.failure.empty());
      // For the lost connection the expected start is empty, which matches any text, so there only
      // the check for a non-empty failure counts.
      EXPECT_EQ(answer.failure.rfind(c.failure, 0), 0u) << answer.failure;
    }
    EXPECT_EQ(caseLogs.contains("Error fetching collaborator PDI: "), c.logged) << caseLogs.joined();
    // The token is sent with the request but must not end up in an error line.
    EXPECT_FALSE(caseLogs.contains(token()));
    if (c.reply) {
      // The "/" of "e/1" is sent as "%2F"; left as it is, it would split the id into two segments.
      const auto sent = requestsTo("/api/b2b/analytics/skill-gap/collaborator/e%2F1");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token());
      EXPECT_EQ(sent[0].header("x-api-key"), std::nullopt);
    }
  }
  // Through the holder the answer is the same, and it neither keeps nor notifies.
  backend.reset();
  backend.on("GET", kCollaboratorRoute, Reply::json(500, json::object()));
  const int before = skillGapNotifications;
  EXPECT_TRUE(test::await(skillGapProvider->fetchCollaboratorPdi("e/1")).failed());
  EXPECT_EQ(skillGapNotifications, before);
}

TEST_F(SkillGapDataTest, PlanRequestWithoutIdOrSessionIsNoPlanAndSendsNothing) {
  // The route would answer with a plan, so a request that was sent by mistake would also change
  // the outcome.
  backend.on("GET", kCollaboratorRoute, Reply::json(200, json{{"summary", "x"}}));
  EXPECT_EQ(test::await(skillGaps->fetchCollaboratorPdi("e1")).outcome, Pdi::Outcome::NoPlan);
  signIn();
  EXPECT_EQ(test::await(skillGaps->fetchCollaboratorPdi("")).outcome, Pdi::Outcome::NoPlan);
  backend.roundTrip();
  for (const auto& r : backend.requests()) EXPECT_EQ(r.path.find("/skill-gap/"), std::string::npos) << r.path;
}

constexpr const char* kHeatmapRoute = "/api/b2b/analytics/skill-gap/heatmap";
constexpr const char* kConsolidateRoute = "/api/b2b/analytics/skill-gap/consolidate";

json heatmapItem(const std::string& department, const std::string& skill, double level) {
  return {{"department", department}, {"skillName", skill}, {"competenceLevel", level}};
}

// Relies on the provider having left out items that are not objects, since value() throws on
// those. An object without a department gives an empty text.
json departmentsOf(const SkillGapProvider& p) {
  json names = json::array();
  for (const auto& item : p.heatmap()) names.push_back(item.value("department", ""));
  return names;
}

TEST_F(SkillGapDataTest, ConsolidationReadsTheHeatmapAgainOnlyWhenAccepted) {
  signIn();
  const json before = json::array({heatmapItem("B", "EPI", 40)});
  const json after = json::array({heatmapItem("B", "EPI", 50)});
  struct Case {
    std::string name;
    Reply reply;
    bool done;
    int heatmapReads;
    double level;
  };
  // Only a 200 counts as done; a 201 or 204 is treated like a refusal, and the heatmap stays as it
  // was.
  const std::vector<Case> cases = {
      {"accepted", Reply::json(200, json{{"ok", true}}), true, 1, 50},
      {"created is not done", Reply::json(201, json::object()), false, 0, 40},
      {"no content is not done", Reply::empty(204), false, 0, 40},
      {"refused", Reply::json(403, json::object()), false, 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    backend.on("GET", kHeatmapRoute, Reply::json(200, before));
    test::await(skillGapProvider->fetchHeatmap());
    // From here on the backend reports 50, so the level shows whether a second read took place: 50
    // if it did, 40 if not.
    backend.on("GET", kHeatmapRoute, Reply::json(200, after));
    backend.on("POST", kConsolidateRoute, c.reply);
    const std::size_t reads = requestsTo(kHeatmapRoute).size();
    const int notified = skillGapNotifications;
    EXPECT_EQ(test::await(skillGapProvider->consolidateGaps("B & C/1")), c.done);
    EXPECT_EQ(static_cast<int>(requestsTo(kHeatmapRoute).size() - reads), c.heatmapReads);
    // A heatmap read notifies twice. An accepted consolidation adds such a read to its own two
    // notifications, 2 + 2 = 4, and one that is not accepted stops at 2.
    EXPECT_EQ(skillGapNotifications - notified, c.done ? 4 : 2);
    ASSERT_EQ(skillGapProvider->heatmap().size(), 1u);
    EXPECT_EQ(skillGapProvider->heatmap()[0]["competenceLevel"], c.level);
    const auto posted = requestsTo(kConsolidateRoute);
    ASSERT_EQ(posted.size(), 1u);
    // The name goes into a JSON body, so "&" and "/" stay as they are, unlike in a path or query.
    EXPECT_EQ(posted[0].body, R"({"department":"B & C/1"})");
    EXPECT_EQ(posted[0].header("Authorization"), "Bearer " + token());
    EXPECT_EQ(posted[0].header("x-api-key"), std::nullopt);
  }
}

TEST_F(SkillGapDataTest, HeatmapKeepsTheLastGoodListAndSaysWhenAReadFailed) {
  signIn();
  backend.on("GET", kHeatmapRoute, Reply::json(200, json::array({heatmapItem("A", "EPI", 80), 7})));
  test::await(skillGapProvider->fetchHeatmap());
  EXPECT_EQ(departmentsOf(*skillGapProvider), json::array({"A"}));  // a non-object item is left out
  EXPECT_FALSE(skillGapProvider->heatmapFailed());
  struct Case {
    std::string name;
    Reply reply;
  };
  // The server error carries a valid empty list, so only its status marks it as failed; if the
  // body were used, the stored list would be emptied.
  const std::vector<Case> cases = {{"object instead of list", Reply::json(200, json::object())},
                                   {"server error", Reply::json(500, json::array())},
                                   {"not JSON", Reply::text(200, "<html>")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", kHeatmapRoute, c.reply);
    const int notified = skillGapNotifications;
    test::await(skillGapProvider->fetchHeatmap());
    // A failed read notifies as often as a good one, so listeners learn of the failure too.
    EXPECT_EQ(skillGapNotifications - notified, 2);
    EXPECT_TRUE(skillGapProvider->heatmapFailed());
    EXPECT_EQ(departmentsOf(*skillGapProvider), json::array({"A"}));
  }
  EXPECT_FALSE(logs.contains(token()));
}

TEST_F(SkillGapDataTest, OnlyTheNewestHeatmapReadCounts) {
  signIn();
  backend.onSequence("GET", kHeatmapRoute,
                     {Reply::never(), Reply::json(200, json::array({heatmapItem("New", "EPI", 10)}))});
  auto first = skillGapProvider->fetchHeatmap();
  // The first request has to take the held reply before the second is sent, since the sequence is
  // handed out in order of arrival.
  test::pumpUntil([&] { return requestsTo(kHeatmapRoute).size() == 1; });
  test::await(skillGapProvider->fetchHeatmap());
  backend.answerHeld(Reply::json(200, json::array({heatmapItem("Old", "EPI", 10)})));
  // The older reply arrives last and is handled here, so the list must still hold "New"
  // afterwards.
  test::await(first);
  EXPECT_EQ(departmentsOf(*skillGapProvider), json::array({"New"}));
}

TEST_F(SkillGapDataTest, AnotherUserStartsWithAnEmptyHeatmapAndLateRepliesAreDropped) {
  // Both routes would answer with a 200, so the refusal below comes from the missing session.
  backend.on("POST", kConsolidateRoute, Reply::json(200, json::object()));
  backend.on("GET", kHeatmapRoute, Reply::json(200, json::array()));
  EXPECT_FALSE(test::await(skillGapProvider->consolidateGaps("A")));  // signed out
  EXPECT_TRUE(requestsTo(kConsolidateRoute).empty());
  signIn();
  backend.on("GET", kHeatmapRoute, Reply::json(200, json::array({heatmapItem("A", "EPI", 80)})));
  test::await(skillGapProvider->fetchHeatmap());
  ASSERT_EQ(skillGapProvider->heatmap().size(), 1u);
  backend.on("GET", kHeatmapRoute, Reply::never());
  auto late = skillGapProvider->fetchHeatmap();
  // One read has been answered and one is held. The signed-out attempt sent none, or the count
  // would be higher.
  test::pumpUntil([&] { return requestsTo(kHeatmapRoute).size() == 2; });
  signIn("otavio@chefclub.demo");
  EXPECT_TRUE(skillGapProvider->heatmap().empty());
  // Tells a heatmap that has not been read for this user from one that was read and is empty.
  EXPECT_FALSE(skillGapProvider->heatmapLoaded());
  backend.answerHeld(Reply::json(200, json::array({heatmapItem("A", "EPI", 80)})));
  test::await(late);
  // The late reply belongs to the user before, whose data must not appear for this one.
  EXPECT_TRUE(skillGapProvider->heatmap().empty());
}

}  // namespace
}  // namespace quorlen::app
