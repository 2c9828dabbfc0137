#include "app/console/branding_settings_tab.h"

namespace quorlen::app {

BrandingSettingsTab::BrandingSettingsTab() : PlaceholderScreen("BrandingSettingsTab") {}

}  // namespace quorlen::app
