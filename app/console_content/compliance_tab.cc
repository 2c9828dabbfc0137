#include "app/console_content/compliance_tab.h"

namespace quorlen::app {

ComplianceTab::ComplianceTab() : PlaceholderScreen("ComplianceTab") {}

}  // namespace quorlen::app
