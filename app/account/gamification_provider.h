#pragma once

#include <string>
#include <vector>

#include "app/core/models/badge_model.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class GamificationService;
}

namespace quorlen::app {

// Points, badges and rankings on screen. Starts empty and requests nothing
// until a screen asks; dropped when the user or tenant changes.
class GamificationProvider : public ui::ChangeNotifier {
 public:
  explicit GamificationProvider(services::GamificationService& gamification);

  // The company's badges with the signed-in user's unlock state. A failed
  // read keeps the previous list and sets badgesFailed().
  async::Task<void> fetchBadges();

  const std::vector<BadgeModel>& badges() const { return badges_; }
  bool badgesFailed() const { return badgesFailed_; }
  bool isLoading() const { return isLoading_; }
  const std::string& error() const { return error_; }

 private:
  services::GamificationService& gamification_;
  std::vector<BadgeModel> badges_;
  bool badgesFailed_ = false;
  bool isLoading_ = false;
  std::string error_;
};

}  // namespace quorlen::app
