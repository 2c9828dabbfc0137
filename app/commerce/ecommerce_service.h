#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The shop's backend client: products, orders and the learner's vouchers. Built
// once by the service locator; makes no request until asked.
class EcommerceService {
 public:
  EcommerceService(AuthService& auth, ApiService& api);
  EcommerceService(const EcommerceService&) = delete;
  EcommerceService& operator=(const EcommerceService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
