#include "app/learning/spaced_repetition_service.h"

namespace quorlen::services {

SpacedRepetitionService::SpacedRepetitionService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
