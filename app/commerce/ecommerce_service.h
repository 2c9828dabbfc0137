#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commerce/shop_error.h"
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

  // Every call fails by throwing: ShopError with the fixed message of the
  // call (a read's body is not looked at) or, for a write, the reply's own
  // "error"; a success reply of the wrong shape or not JSON is a ShopError
  // naming the status; no reply at all is the http::Error of the client.
  // Records keep the order and every key the backend sent.

  // The tenant's products (token and tenant key), through `client` when
  // given (it stays open) or a client of its own.
  async::Task<nlohmann::ordered_json> getProducts(http::Client* client = nullptr);
  // The learner's redeemed orders, a JSON array. Sends the token when signed
  // in.
  async::Task<nlohmann::json> getMyVouchers();
  // Places an order of `items` ({"productId", "quantity"} each), paid with
  // coins ("simulation"); token and tenant key. The reply's "order" is the
  // new order record. Only 201 is a success.
  async::Task<nlohmann::ordered_json> createOrder(nlohmann::ordered_json items);
  // Adds `product` to the tenant's catalogue, sent unchanged. Only 201 is a
  // success; the reply is the created product.
  async::Task<nlohmann::ordered_json> addProduct(nlohmann::ordered_json product);

  // Administration reads through the caller's client, token only. Another
  // status than 200 throws the fixed message ("Failed to load admin stats",
  // "Failed to load admin orders", "Failed to load pending approvals"); a
  // reply of the wrong shape throws too.
  async::Task<nlohmann::json> getAdminStats(http::Client& client);
  async::Task<nlohmann::json> getAdminOrders(http::Client& client);
  async::Task<nlohmann::json> getPendingApprovals(http::Client& client);
  // Approves or rejects an order ("approved" / "rejected"); the reply object.
  // A refusal throws the reply's "error" text, else "Failed to moderate
  // order"; an empty id sends nothing and throws that text.
  async::Task<nlohmann::json> moderateOrder(std::string orderId, std::string status, http::Client& client,
                                            std::optional<std::string> rejectionReason = std::nullopt);

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
