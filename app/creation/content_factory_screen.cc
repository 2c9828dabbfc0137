#include "app/creation/content_factory_screen.h"

namespace quorlen::app {

ContentFactoryScreen::ContentFactoryScreen() : PlaceholderScreen("ContentFactoryScreen") {}

}  // namespace quorlen::app
