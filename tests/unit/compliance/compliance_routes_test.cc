/*
 * Runs the skill-gap and compliance clients against the demo routes instead of replies scripted by
 * the test, so the signed-in account and the sample records decide each answer. The same services
 * are used as a learner, as a second account with an empty heatmap and as the default manager in
 * turn.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/backend/sample_data_compliance.h"
#include "tests/unit/compliance/compliance_backend_fixture.h"

namespace quorlen::app {
namespace {

class ComplianceRoutesTest : public ComplianceBackendFixture {
 protected:
  // The base constructor has already set up the backend and its accounts when these routes are
  // added.
  ComplianceRoutesTest() { test::installComplianceSampleData(backend); }
};

TEST_F(ComplianceRoutesTest, LearnersAreRefusedAndManagersSeeTheirCompany) {
  signIn(kLearnerEmail);
  EXPECT_EQ(test::await(skillGaps->fetchHeatmap()), std::nullopt);
  EXPECT_EQ(test::await(compliance->downloadCompliancePdf(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);
  EXPECT_FALSE(test::await(skillGaps->consolidateGaps("Operações")));
  for (const auto& r : requestsTo("/api/b2b/analytics/skill-gap/heatmap")) EXPECT_TRUE(r.body.empty());

  signIn("otavio@chefclub.demo");
  // An empty list is a successful answer, unlike the nullopt the learner got.
  EXPECT_EQ(test::await(skillGaps->fetchHeatmap()), nlohmann::json::array());

  signIn();
  auto heatmap = test::await(skillGaps->fetchHeatmap());
  ASSERT_TRUE(heatmap);
  // Without a matching item the result stays 1000 both times, so the later check for ten points
  // more fails instead of passing on missing data.
  auto weakestOf = [](const nlohmann::json& items, const std::string& department) {
    double weakest = 1000;
    for (const auto& item : items) {
      if (item["department"] == department) weakest = std::min(weakest, item["competenceLevel"].get<double>());
    }
    return weakest;
  };
  const double before = weakestOf(*heatmap, "Operações");
  EXPECT_TRUE(test::await(skillGaps->consolidateGaps("Operações")));
  EXPECT_EQ(weakestOf(*test::await(skillGaps->fetchHeatmap()), "Operações"), before + 10);

  EXPECT_TRUE(test::await(skillGaps->fetchCollaboratorPdi("b2b-user")).hasPlan());
  EXPECT_EQ(test::await(skillGaps->fetchCollaboratorPdi("b2b-mgr")).outcome,
            services::SkillGapService::Pdi::Outcome::NoPlan);

  // The space and the "&" in the name must survive the query encoding for the one record to match.
  auto summary = test::await(compliance->fetchComplianceSummary(std::nullopt, "Sul & Norte", std::nullopt));
  ASSERT_TRUE(summary);
  ASSERT_EQ((*summary)["records"].size(), 1u);
  EXPECT_EQ((*summary)["overdueCount"], 1);
  auto csv = test::await(compliance->downloadComplianceCsv(std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(csv);
  EXPECT_NE(csv->find("\"=HYPERLINK("), std::string::npos);
  auto pdf = test::await(compliance->downloadCompliancePdf("track-lgpd", std::nullopt, std::nullopt));
  ASSERT_TRUE(pdf);
  // Searching backwards from position 0 can only match there, so this tests how the file starts.
  EXPECT_EQ(pdf->rfind("%PDF", 0), 0u);
}

}  // namespace
}  // namespace quorlen::app
