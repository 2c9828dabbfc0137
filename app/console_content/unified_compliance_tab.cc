#include "app/console_content/unified_compliance_tab.h"

namespace quorlen::app {

UnifiedComplianceTab::UnifiedComplianceTab() : PlaceholderScreen("UnifiedComplianceTab") {}

}  // namespace quorlen::app
