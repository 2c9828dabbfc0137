#include "app/commerce/manager_reward_approvals_screen.h"

namespace quorlen::app {

ManagerRewardApprovalsScreen::ManagerRewardApprovalsScreen() : PlaceholderScreen("ManagerRewardApprovalsScreen") {}

}  // namespace quorlen::app
