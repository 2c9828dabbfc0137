#include "app/account/privacy_screen.h"

namespace quorlen::app {

PrivacyScreen::PrivacyScreen() : PlaceholderScreen("PrivacyScreen") {}

}  // namespace quorlen::app
