#include "app/creation/content_factory_service.h"

namespace quorlen::services {

ContentFactoryService::ContentFactoryService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
