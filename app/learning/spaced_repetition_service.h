#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of spaced-repetition challenges. Built once by the service
// locator; makes no request until asked.
class SpacedRepetitionService {
 public:
  SpacedRepetitionService(AuthService& auth, ApiService& api);
  SpacedRepetitionService(const SpacedRepetitionService&) = delete;
  SpacedRepetitionService& operator=(const SpacedRepetitionService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
