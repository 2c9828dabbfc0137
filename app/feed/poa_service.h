#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of proof-of-attention checkpoints and certifications. Its
// requests carry the bearer token but no tenant key. Built once by the service
// locator; makes no request until asked.
class PoaService {
 public:
  PoaService(AuthService& auth, ApiService& api);
  PoaService(const PoaService&) = delete;
  PoaService& operator=(const PoaService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
