#include "app/creation/ugc_service.h"

namespace quorlen::services {

UgcService::UgcService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
