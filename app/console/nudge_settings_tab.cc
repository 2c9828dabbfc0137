#include "app/console/nudge_settings_tab.h"

namespace quorlen::app {

NudgeSettingsTab::NudgeSettingsTab() : PlaceholderScreen("NudgeSettingsTab") {}

}  // namespace quorlen::app
