#include "app/creation/content_factory_provider.h"

namespace quorlen::app {

ContentFactoryProvider::ContentFactoryProvider(services::ContentFactoryService& factory) : factory_(factory) {}

}  // namespace quorlen::app
