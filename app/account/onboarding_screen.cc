#include "app/account/onboarding_screen.h"

namespace quorlen::app {

OnboardingScreen::OnboardingScreen(AppConfig config)
    : PlaceholderScreen("OnboardingScreen"), config_(std::move(config)) {}

}  // namespace quorlen::app
