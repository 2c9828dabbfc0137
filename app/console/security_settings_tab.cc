#include "app/console/security_settings_tab.h"

namespace quorlen::app {

SecuritySettingsTab::SecuritySettingsTab() : PlaceholderScreen("SecuritySettingsTab") {}

}  // namespace quorlen::app
