#include "app/account/login_screen.h"

namespace quorlen::app {

LoginScreen::LoginScreen(AppConfig config) : PlaceholderScreen("LoginScreen"), config_(std::move(config)) {}

}  // namespace quorlen::app
