#include "app/learning/micro_challenge_screen.h"

namespace quorlen::app {

MicroChallengeScreen::MicroChallengeScreen() : PlaceholderScreen("MicroChallengeScreen") {}

}  // namespace quorlen::app
