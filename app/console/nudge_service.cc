#include "app/console/nudge_service.h"

namespace quorlen::services {

NudgeService::NudgeService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
