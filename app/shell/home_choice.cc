/*
 * Turns the start parameters, the onboarding flag and the tenant's business model into the first
 * page; chooseHome() tries lmsLaunchFrom() before it looks at the other two.
 */
#include "app/shell/home_choice.h"

namespace quorlen::app {

std::optional<HomeChoice> lmsLaunchFrom(const StartQuery& query) {
  auto videoId = query.find("videoId");
  if (videoId == query.end()) return std::nullopt;
  auto token = query.find("ltiToken");
  auto scorm = query.find("isScorm");
  const bool isScorm = scorm != query.end() && scorm->second == "true";
  // A token counts by its presence, even when empty, while isScorm must be exactly "true": "True"
  // or "1" without a token is no launch.
  if (token == query.end() && !isScorm) return std::nullopt;
  HomeChoice launch;
  launch.kind = HomeChoice::Kind::LtiPlayer;
  launch.videoId = videoId->second;
  if (token != query.end()) launch.ltiToken = token->second;
  return launch;
}

bool HomeChoice::sameHome(const HomeChoice& other) const {
  if (kind != other.kind) return false;
  return kind != Kind::LtiPlayer || videoId == other.videoId;
}

HomeChoice chooseHome(const StartQuery& query, bool onboardingCompleted, const AppConfig& config) {
  if (auto launch = lmsLaunchFrom(query)) return *launch;
  HomeChoice home;
  const bool b2b = config.businessModel() == AppBusinessModel::b2b;
  // The || binds tighter than the ?:, so either condition alone selects AuthWrapper.
  home.kind = onboardingCompleted || b2b ? HomeChoice::Kind::AuthWrapper : HomeChoice::Kind::Onboarding;
  return home;
}

}  // namespace quorlen::app
