#include "app/feed/poa_service.h"

namespace quorlen::services {

PoaService::PoaService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
