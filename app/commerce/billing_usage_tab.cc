#include "app/commerce/billing_usage_tab.h"

namespace quorlen::app {

BillingUsageTab::BillingUsageTab() : PlaceholderScreen("BillingUsageTab") {}

}  // namespace quorlen::app
