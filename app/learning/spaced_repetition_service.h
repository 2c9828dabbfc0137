#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/spaced_repetition_challenge.h"
#include "platform/async/task.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of spaced-repetition challenges. Built once by the service
// locator; makes no request until asked.
//
// Keeps no state: the token is read from the session hub at each call. Every
// request carries "Content-Type" and the bearer token, never the tenant key;
// nothing is sent while signed out. No time limit. Both services must outlive
// the tasks returned here.
class SpacedRepetitionService {
 public:
  // What a read of the active challenge learnt. A failed read (no reply,
  // another status than 200, a reply of the wrong shape) says nothing about
  // the challenge, unlike a reply that there is none.
  struct ActiveChallenge {
    bool failed = false;
    std::optional<app::SpacedRepetitionChallenge> challenge;
  };

  SpacedRepetitionService(AuthService& auth, ApiService& api);
  SpacedRepetitionService(const SpacedRepetitionService&) = delete;
  SpacedRepetitionService& operator=(const SpacedRepetitionService&) = delete;

  // None without a request when signed out; a 200 body that is empty or
  // "null" (blanks around it allowed) is no challenge.
  async::Task<ActiveChallenge> getActiveChallenge();
  // The reply object of a 200; none on anything else (signed out, without a
  // request).
  async::Task<std::optional<nlohmann::json>> submitAnswer(std::string scheduleId, std::int64_t selectedOptionIndex);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
