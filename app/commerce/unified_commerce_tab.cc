#include "app/commerce/unified_commerce_tab.h"

namespace quorlen::app {

UnifiedCommerceTab::UnifiedCommerceTab() : PlaceholderScreen("UnifiedCommerceTab") {}

}  // namespace quorlen::app
