#include "app/account/help_support_screen.h"

namespace quorlen::app {

HelpSupportScreen::HelpSupportScreen() : PlaceholderScreen("HelpSupportScreen") {}

}  // namespace quorlen::app
