#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of user-generated field tips. Built once by the service
// locator; makes no request until asked.
class UgcService {
 public:
  UgcService(AuthService& auth, ApiService& api);
  UgcService(const UgcService&) = delete;
  UgcService& operator=(const UgcService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
