#include "app/console_content/unified_moderation_tab.h"

namespace quorlen::app {

UnifiedModerationTab::UnifiedModerationTab() : PlaceholderScreen("UnifiedModerationTab") {}

}  // namespace quorlen::app
