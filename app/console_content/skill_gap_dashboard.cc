#include "app/console_content/skill_gap_dashboard.h"

namespace quorlen::app {

SkillGapDashboard::SkillGapDashboard() : PlaceholderScreen("SkillGapDashboard") {}

}  // namespace quorlen::app
