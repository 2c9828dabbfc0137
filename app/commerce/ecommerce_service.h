#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"

namespace quorlen::http {
class Client;
}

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

  // The tenant's products, a JSON array; sends the tenant key when one is
  // set. Goes through `client` when given (the caller keeps it alive), else a
  // client of its own. Another status than 200 throws
  // std::runtime_error("Failed to load products").
  async::Task<nlohmann::json> getProducts(http::Client* client = nullptr);
  // Administration reads through the caller's client, token only. Another
  // status than 200 throws the fixed message ("Failed to load admin stats",
  // "Failed to load admin orders", "Failed to load pending approvals"); a
  // reply of the wrong shape throws too.
  async::Task<nlohmann::json> getAdminStats(http::Client& client);
  async::Task<nlohmann::json> getAdminOrders(http::Client& client);
  async::Task<nlohmann::json> getPendingApprovals(http::Client& client);
  // Approves or rejects an order ("approved" / "rejected"); the reply object.
  // A refusal throws the reply's "error" text, else "Failed to moderate
  // order"; a refusal that is not JSON throws the decoding error.
  async::Task<nlohmann::json> moderateOrder(std::string orderId, std::string status, http::Client& client,
                                            std::optional<std::string> rejectionReason = std::nullopt);

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
