#include "app/console_content/ugc_moderation_tab.h"

namespace quorlen::app {

UgcModerationTab::UgcModerationTab() : PlaceholderScreen("UgcModerationTab") {}

}  // namespace quorlen::app
