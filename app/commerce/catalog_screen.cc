#include "app/commerce/catalog_screen.h"

namespace quorlen::app {

CatalogScreen::CatalogScreen() : PlaceholderScreen("CatalogScreen") {}

}  // namespace quorlen::app
