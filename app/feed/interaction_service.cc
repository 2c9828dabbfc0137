#include "app/feed/interaction_service.h"

namespace quorlen::services {

InteractionService::InteractionService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
