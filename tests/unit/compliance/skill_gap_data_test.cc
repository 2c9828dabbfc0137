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
    backend.reset();
    test::LogCapture caseLogs;
    if (c.reply) backend.on("GET", kCollaboratorRoute, *c.reply);
    services::SkillGapService& service = c.reply ? *skillGaps : *refusingSkillGaps;
    const Pdi answer = test::await(service.fetchCollaboratorPdi("e/1"));
    EXPECT_EQ(answer.outcome, c.outcome);
    if (c.outcome == Pdi::Outcome::Plan) EXPECT_EQ(answer.plan, plan);
    if (c.outcome == Pdi::Outcome::Failed) {
      EXPECT_FALSE(answer.failure.empty());
      EXPECT_EQ(answer.failure.rfind(c.failure, 0), 0u) << answer.failure;
    }
    EXPECT_EQ(caseLogs.contains("Error fetching collaborator PDI: "), c.logged) << caseLogs.joined();
    EXPECT_FALSE(caseLogs.contains(token()));
    if (c.reply) {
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
  backend.on("GET", kCollaboratorRoute, Reply::json(200, json{{"summary", "x"}}));
  EXPECT_EQ(test::await(skillGaps->fetchCollaboratorPdi("e1")).outcome, Pdi::Outcome::NoPlan);
  signIn();
  EXPECT_EQ(test::await(skillGaps->fetchCollaboratorPdi("")).outcome, Pdi::Outcome::NoPlan);
  backend.roundTrip();
  for (const auto& r : backend.requests()) EXPECT_EQ(r.path.find("/skill-gap/"), std::string::npos) << r.path;
}

}  // namespace
}  // namespace quorlen::app
