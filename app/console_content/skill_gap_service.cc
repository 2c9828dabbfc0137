#include "app/console_content/skill_gap_service.h"

namespace quorlen::services {

SkillGapService::SkillGapService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
