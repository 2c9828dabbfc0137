/*
 * Checks how the first screen is chosen from the start query, the onboarding flag and the tenant's
 * business model. The first table tests reading a launch out of the query alone; the second tests
 * the whole choice, in which a launch comes before the other two inputs. Both run in a loop that
 * names the case in its trace.
 */
#include "app/shell/home_choice.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

AppConfig tenantOf(AppBusinessModel model) {
  AppConfig::Fields fields;
  fields.businessModel = model;
  return AppConfig(fields);
}

TEST(HomeChoice, LmsLaunchNeedsAVideoAndATokenOrScorm) {
  struct Case {
    StartQuery query;
    bool launches;
    std::optional<std::string> token;
  };
  // isScorm counts only as exactly "true"; "True" and "1" launch nothing. An ltiToken counts by
  // being present, so an empty one launches with an empty token, while a SCORM launch without one
  // has no token at all.
  const std::vector<Case> cases = {
      {{}, false, {}},
      {{{"videoId", "v1"}}, false, {}},
      {{{"ltiToken", "t"}}, false, {}},
      {{{"isScorm", "true"}}, false, {}},
      {{{"videoId", "v1"}, {"isScorm", "True"}}, false, {}},
      {{{"videoId", "v1"}, {"isScorm", "1"}}, false, {}},
      {{{"videoId", "v1"}, {"ltiToken", "lti-abc"}}, true, "lti-abc"},
      {{{"videoId", "v1"}, {"ltiToken", ""}}, true, ""},
      {{{"videoId", "v1"}, {"isScorm", "true"}}, true, std::nullopt},
      {{{"videoId", "v1"}, {"isScorm", "false"}, {"ltiToken", "lti-abc"}}, true, "lti-abc"},
  };
  for (const auto& c : cases) {
    std::string described;
    for (const auto& [key, value] : c.query) described += key + "=" + value + "&";
    SCOPED_TRACE(described);
    auto launch = lmsLaunchFrom(c.query);
    ASSERT_EQ(launch.has_value(), c.launches);
    if (!launch) continue;
    EXPECT_EQ(launch->kind, HomeChoice::Kind::LtiPlayer);
    EXPECT_EQ(launch->videoId, "v1");
    EXPECT_EQ(launch->ltiToken, c.token);
  }
}

TEST(HomeChoice, LmsLaunchThenOnboardingUnlessCompletedOrB2b) {
  using Kind = HomeChoice::Kind;
  struct Case {
    bool lms;
    bool onboarded;
    AppBusinessModel model;
    Kind expected;
  };
  // A b2b tenant skips onboarding even if it was not completed, so the third case differs from the
  // first two by its model alone.
  const std::vector<Case> cases = {
      {false, false, AppBusinessModel::social, Kind::Onboarding},
      {false, false, AppBusinessModel::niche, Kind::Onboarding},
      {false, false, AppBusinessModel::b2b, Kind::AuthWrapper},
      {false, true, AppBusinessModel::social, Kind::AuthWrapper},
      {false, true, AppBusinessModel::b2b, Kind::AuthWrapper},
      {true, false, AppBusinessModel::social, Kind::LtiPlayer},
      {true, true, AppBusinessModel::b2b, Kind::LtiPlayer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(appBusinessModelName(c.model)) + (c.onboarded ? " onboarded" : "") +
                 (c.lms ? " lms" : ""));
    StartQuery query;
    if (c.lms) query = {{"videoId", "v9"}, {"ltiToken", "t"}};
    EXPECT_EQ(chooseHome(query, c.onboarded, tenantOf(c.model)).kind, c.expected);
  }
}

}  // namespace
}  // namespace quorlen::app
