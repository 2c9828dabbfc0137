#include "app/learning/lti_player_screen.h"

namespace quorlen::app {

LtiPlayerScreen::LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken)
    : PlaceholderScreen("LtiPlayerScreen"), videoId_(std::move(videoId)), ltiToken_(std::move(ltiToken)) {}

}  // namespace quorlen::app
