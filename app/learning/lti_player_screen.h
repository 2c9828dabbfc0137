#pragma once

#include <optional>
#include <string>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The player page of a launch from a learning-management system; it signs
// in with the launch token itself.
class LtiPlayerScreen : public PlaceholderScreen {
 public:
  LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken);

  const std::string& videoId() const { return videoId_; }
  // None for a SCORM launch.
  const std::optional<std::string>& ltiToken() const { return ltiToken_; }

 private:
  std::string videoId_;
  std::optional<std::string> ltiToken_;
};

}  // namespace quorlen::app
