#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of compliance records and sign-offs. Built once by the
// service locator; makes no request until asked.
class ComplianceService {
 public:
  ComplianceService(AuthService& auth, ApiService& api);
  ComplianceService(const ComplianceService&) = delete;
  ComplianceService& operator=(const ComplianceService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
