#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of likes, comments, follows and reports. Built once by the
// service locator; makes no request until asked.
class InteractionService {
 public:
  InteractionService(AuthService& auth, ApiService& api);
  InteractionService(const InteractionService&) = delete;
  InteractionService& operator=(const InteractionService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
