#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of points, badges and rankings. Built once by the service
// locator; makes no request until asked.
class GamificationService {
 public:
  GamificationService(AuthService& auth, ApiService& api);
  GamificationService(const GamificationService&) = delete;
  GamificationService& operator=(const GamificationService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
