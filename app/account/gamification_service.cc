#include "app/account/gamification_service.h"

namespace quorlen::services {

GamificationService::GamificationService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
