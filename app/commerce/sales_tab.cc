#include "app/commerce/sales_tab.h"

namespace quorlen::app {

SalesTab::SalesTab() : PlaceholderScreen("SalesTab") {}

}  // namespace quorlen::app
