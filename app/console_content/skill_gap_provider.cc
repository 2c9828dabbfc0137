#include "app/console_content/skill_gap_provider.h"

namespace quorlen::app {

SkillGapProvider::SkillGapProvider(services::SkillGapService& skillGaps) : skillGaps_(skillGaps) {}

}  // namespace quorlen::app
