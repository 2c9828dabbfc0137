#include "app/console_content/moderation_tab.h"

namespace quorlen::app {

ModerationTab::ModerationTab() : PlaceholderScreen("ModerationTab") {}

}  // namespace quorlen::app
