#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/badge_model.h"
#include "platform/async/task.h"
#include "platform/http/request.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of points, badges and rankings. Built once by the service
// locator; makes no request until asked.
//
// Keeps no state: the token is read from the session hub at each call. Every
// request carries "Content-Type" and the bearer token, never the tenant key;
// nothing is sent while signed out. Each call uses a client of its own, with
// no time limit. Both services must outlive the tasks returned here.
class GamificationService {
 public:
  GamificationService(AuthService& auth, ApiService& api);
  GamificationService(const GamificationService&) = delete;
  GamificationService& operator=(const GamificationService&) = delete;

  // The reply object ("leaderboard", "userRank", "userXp") for the period
  // ("monthly" or "total"), or none: signed out, another status than 200, or
  // a failed request or reply.
  async::Task<std::optional<nlohmann::json>> getLeaderboard(std::string period);
  // The department entries as received, or none on any failure (signed out
  // included), so that a failed read never looks like a company without data.
  async::Task<std::optional<nlohmann::json>> getDepartmentLeaderboard(std::string period);
  // The company's badges with the signed-in user's state; empty without a
  // request when signed out, none when the read failed.
  async::Task<std::optional<std::vector<app::BadgeModel>>> getBadges();
  // True exactly when the backend answered 200.
  async::Task<bool> congratulateColleague(std::string recipientId);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  http::Headers headers() const;
  async::Task<std::optional<nlohmann::json>> fetch(std::string url, const char* failure);

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
