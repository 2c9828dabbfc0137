#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the skill-gap analysis. Built once by the service
// locator; makes no request until asked.
class SkillGapService {
 public:
  SkillGapService(AuthService& auth, ApiService& api);
  SkillGapService(const SkillGapService&) = delete;
  SkillGapService& operator=(const SkillGapService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
