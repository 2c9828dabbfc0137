#pragma once

#include <nlohmann/json.hpp>

#include "platform/async/task.h"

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

  // The learner's redeemed orders, a JSON array. Sends the token when signed
  // in. Another status than 200 throws std::runtime_error("Failed to load
  // vouchers"); no reply (http::Error) or an unreadable one throws too.
  async::Task<nlohmann::json> getMyVouchers();

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
