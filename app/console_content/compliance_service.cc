#include "app/console_content/compliance_service.h"

namespace quorlen::services {

ComplianceService::ComplianceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
