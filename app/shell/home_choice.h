#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/core/models/app_config.h"

namespace quorlen::app {

// The query parameters of the address the app was started at. A start
// through the desktop launcher has none.
using StartQuery = std::map<std::string, std::string>;

// The first page of the themed application.
struct HomeChoice {
  enum class Kind { LtiPlayer, Onboarding, AuthWrapper };

  Kind kind = Kind::AuthWrapper;
  // LtiPlayer only.
  std::string videoId;
  // LtiPlayer only; none for a SCORM launch.
  std::optional<std::string> ltiToken;

  bool operator==(const HomeChoice&) const = default;
  // Whether `other` keeps the page on screen: an LMS launch by its video
  // only, since the root drops the launch token once the page has it.
  bool sameHome(const HomeChoice& other) const;
};

// A launch from a learning-management system: "videoId" together with
// "ltiToken" or with "isScorm" equal to "true".
std::optional<HomeChoice> lmsLaunchFrom(const StartQuery& query);

// An LMS launch first; then the session router once onboarding was completed
// or for any b2b tenant (which never onboards); else the onboarding pages.
HomeChoice chooseHome(const StartQuery& query, bool onboardingCompleted, const AppConfig& config);

}  // namespace quorlen::app
