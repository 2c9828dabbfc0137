#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/badge_model.h"
#include "app/core/models/user_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class GamificationService;
}

namespace quorlen::app {

// Points, badges and rankings on screen. Starts empty and requests nothing
// until a screen asks; dropped when the user or tenant changes.
//
// The fetches share one loading flag and one error text (Portuguese, shown as
// is): each clears the error when it starts, and the first to finish clears
// the flag. A change of user or tenant empties everything at once, and the
// replies of fetches started before it are dropped.
class GamificationProvider : public ui::ChangeNotifier {
 public:
  explicit GamificationProvider(services::GamificationService& gamification);

  // The company's badges with the signed-in user's unlock state. A failed
  // read keeps the previous list and sets badgesFailed().
  async::Task<void> fetchBadges();
  // The colleagues ranked for the period ("monthly" or "total"), with the
  // signed-in user's rank and points. A failed read keeps the previous
  // ranking; a reply of the wrong shape keeps what was read before the fault.
  async::Task<void> fetchLeaderboard(std::string type = "monthly");
  // The departments' average points for the period. A failed read keeps the
  // previous list and sets departmentsFailed().
  async::Task<void> fetchDepartmentLeaderboard(std::string type);
  // True when the backend confirmed it; changes no state.
  async::Task<bool> congratulateColleague(std::string recipientId);

  const std::vector<BadgeModel>& badges() const { return badges_; }
  bool badgesFailed() const { return badgesFailed_; }
  const std::vector<UserModel>& leaderboard() const { return leaderboard_; }
  // JSON objects with "department", "averageXp" and "userCount", as received.
  const std::vector<nlohmann::json>& departmentLeaderboard() const { return departmentLeaderboard_; }
  bool departmentsFailed() const { return departmentsFailed_; }
  std::int64_t userRank() const { return userRank_; }
  std::int64_t userXp() const { return userXp_; }
  bool isLoading() const { return isLoading_; }
  // Empty when the last fetch did not fail.
  const std::string& error() const { return error_; }

 private:
  void start();
  void finish();
  void reset();

  services::GamificationService& gamification_;
  std::vector<BadgeModel> badges_;
  bool badgesFailed_ = false;
  std::vector<UserModel> leaderboard_;
  std::vector<nlohmann::json> departmentLeaderboard_;
  bool departmentsFailed_ = false;
  std::int64_t userRank_ = 0;
  std::int64_t userXp_ = 0;
  bool isLoading_ = false;
  std::string error_;
  // Bumped on every change of user or tenant; a fetch that sees another value
  // after its await belongs to the former session.
  std::uint64_t generation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
