/*
 * Turns backend replies into fields that screens read, and notifies listeners around each fetch.
 * The three fetches run alike: note the lifetime token and generation, call start(), await the
 * service, then either drop the reply or store it and call finish(). reset(), run by the session
 * listener, empties the fields and makes the replies still on their way stale. Sending
 * congratulations stays outside this cycle and touches no field.
 */
#include "app/account/gamification_provider.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "app/account/gamification_service.h"
#include "app/core/models/json_reader.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

constexpr const char* kRankingFailed = "Erro ao processar dados de ranking.";

}  // namespace

GamificationProvider::GamificationProvider(services::GamificationService& gamification)
    : gamification_(gamification),
      sessionListener_(gamification.auth().sessionChanges().addListener([this] { reset(); })) {}

void GamificationProvider::start() {
  isLoading_ = true;
  error_.clear();
  notifyListeners();
}

void GamificationProvider::finish() {
  isLoading_ = false;
  notifyListeners();
}

void GamificationProvider::reset() {
  // Bumped before the notification below, so a fetch that a listener starts from there takes the
  // new number and its reply is kept.
  ++generation_;
  badges_.clear();
  badgesFailed_ = false;
  leaderboard_.clear();
  departmentLeaderboard_.clear();
  departmentsFailed_ = false;
  userRank_ = 0;
  userXp_ = 0;
  // Dropped fetches return without finish(), so the flag has to be lowered here or it would stay
  // up.
  isLoading_ = false;
  error_.clear();
  notifyListeners();
}

async::Task<void> GamificationProvider::fetchBadges() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  std::uint64_t generation = generation_;
  start();
  std::optional<std::vector<BadgeModel>> badges = co_await gamification_.getBadges();
  // The token is tested first because generation_ is a member and may be read only while the
  // object lives. A fetch begun at generation 3 that resumes after one reset() sees 4 and leaves
  // everything untouched.
  if (!alive.alive() || generation != generation_) co_return;
  if (badges) {
    badges_ = std::move(*badges);
    badgesFailed_ = false;
  } else {
    badgesFailed_ = true;
  }
  finish();
}

async::Task<void> GamificationProvider::fetchLeaderboard(std::string type) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  std::uint64_t generation = generation_;
  start();
  std::optional<json> reply = co_await gamification_.getLeaderboard(std::move(type));
  if (!alive.alive() || generation != generation_) co_return;
  if (!reply) {
    error_ = kRankingFailed;
  } else {
    // Field by field, in this order: what was read before a fault stays.
    try {
      JsonReader in(*reply);
      leaderboard_ = in.list("leaderboard", [](const json& user) { return UserModel::fromJson(user); });
      // If this read throws, leaderboard_ is already the new list while userRank_ and userXp_ keep
      // their earlier values.
      userRank_ = in.integer("userRank");
      userXp_ = in.integer("userXp");
    } catch (const std::exception& e) {
      error_ = std::string("Erro ao carregar ranking: ") + e.what();
    }
  }
  finish();
}

async::Task<void> GamificationProvider::fetchDepartmentLeaderboard(std::string type) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  std::uint64_t generation = generation_;
  start();
  std::optional<json> reply = co_await gamification_.getDepartmentLeaderboard(std::move(type));
  if (!alive.alive() || generation != generation_) co_return;
  // Presumed failed until the whole list has been taken over, so a missing reply and a throw both
  // leave the flag set.
  departmentsFailed_ = true;
  if (!reply) {
    error_ = kRankingFailed;
  } else {
    try {
      // Collected in a local list first: a bad third entry throws before departmentLeaderboard_ is
      // touched.
      std::vector<json> departments;
      departments.reserve(reply->size());
      for (const json& entry : *reply) {
        if (!entry.is_object()) throw std::runtime_error("a department entry is not an object");
        departments.push_back(entry);
      }
      departmentLeaderboard_ = std::move(departments);
      departmentsFailed_ = false;
    } catch (const std::exception& e) {
      error_ = std::string("Erro ao carregar ranking de setores: ") + e.what();
    }
  }
  finish();
}

async::Task<bool> GamificationProvider::congratulateColleague(std::string recipientId) {
  try {
    co_return co_await gamification_.congratulateColleague(std::move(recipientId));
  } catch (const std::exception& e) {
    log::error(std::string("Error sending congratulations provider: ") + e.what());
  }
  co_return false;
}

}  // namespace quorlen::app
