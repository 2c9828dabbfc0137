#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the console's reminder rules. Built once by the service
// locator; makes no request until asked.
class NudgeService {
 public:
  NudgeService(AuthService& auth, ApiService& api);
  NudgeService(const NudgeService&) = delete;
  NudgeService& operator=(const NudgeService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
