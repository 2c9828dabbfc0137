#include "app/commerce/catalog_tab.h"

namespace quorlen::app {

CatalogTab::CatalogTab() : PlaceholderScreen("CatalogTab") {}

}  // namespace quorlen::app
