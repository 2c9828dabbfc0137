#include "app/account/register_screen.h"

namespace quorlen::app {

RegisterScreen::RegisterScreen(AppConfig config) : PlaceholderScreen("RegisterScreen"), config_(std::move(config)) {}

}  // namespace quorlen::app
