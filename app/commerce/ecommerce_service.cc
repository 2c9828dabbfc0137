#include "app/commerce/ecommerce_service.h"

#include <optional>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"

namespace quorlen::services {
namespace {

enum class ShopShape { List, Object };

// The success body as the shape the call promises. Our own sentence on a
// failure: the body may be a whole HTML page or carry a customer's data.
nlohmann::ordered_json shopBody(const http::Response& reply, ShopShape shape) {
  nlohmann::ordered_json body;
  try {
    body = reply.orderedJson();
  } catch (const std::exception&) {
    throw ShopError("The shop's reply (HTTP " + std::to_string(reply.status()) + ") could not be read.");
  }
  const bool fits = shape == ShopShape::List ? body.is_array() : body.is_object();
  if (!fits)
    throw ShopError("The shop's reply (HTTP " + std::to_string(reply.status()) + ") was not the expected " +
                    (shape == ShopShape::List ? "list." : "object."));
  return body;
}

// A refused write: the reply's "error" text, else `fallback`.
[[noreturn]] void throwShopRefusal(const http::Response& reply, const char* fallback) {
  nlohmann::ordered_json body;
  try {
    body = reply.orderedJson();
  } catch (const std::exception&) {
    throw ShopError("The shop's reply (HTTP " + std::to_string(reply.status()) + ") could not be read.");
  }
  if (body.is_object()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_string()) throw ShopError(error->get<std::string>());
  }
  throw ShopError(fallback);
}

async::Task<http::Response> sendShopRequest(http::Request request, http::Client* client) {
  if (client) co_return co_await client->send(std::move(request));
  http::Client own;
  co_return co_await own.send(std::move(request));
}

}  // namespace

EcommerceService::EcommerceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<nlohmann::ordered_json> EcommerceService::getProducts(http::Client* client) {
  std::optional<std::string> key;
  if (!auth_.currentApiKey().empty()) key = auth_.currentApiKey();
  http::Request request("GET", api_.baseUrl() + "/ecommerce/products");
  request.headers = api_.getHeaders(auth_.getToken(), key);
  http::Response reply = co_await sendShopRequest(std::move(request), client);
  if (reply.status() != 200) throw ShopError("Failed to load products");
  co_return shopBody(reply, ShopShape::List);
}

async::Task<nlohmann::json> EcommerceService::getMyVouchers() {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/my-vouchers");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ShopError("Failed to load vouchers");
  co_return nlohmann::json(shopBody(reply, ShopShape::List));
}

async::Task<nlohmann::ordered_json> EcommerceService::createOrder(nlohmann::ordered_json items) {
  std::optional<std::string> key;
  if (!auth_.currentApiKey().empty()) key = auth_.currentApiKey();
  nlohmann::ordered_json body;
  body["items"] = std::move(items);
  body["paymentMethod"] = "simulation";
  http::Request request("POST", api_.baseUrl() + "/ecommerce/orders");
  request.headers = api_.getHeaders(auth_.getToken(), key);
  request.setJson(std::move(body));
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 201) throwShopRefusal(reply, "Failed to place order");
  co_return shopBody(reply, ShopShape::Object);
}

async::Task<nlohmann::ordered_json> EcommerceService::addProduct(nlohmann::ordered_json product) {
  http::Request request("POST", api_.baseUrl() + "/ecommerce/products");
  request.headers = api_.getHeaders(auth_.getToken());
  request.setJson(std::move(product));
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 201) throwShopRefusal(reply, "Failed to add product");
  co_return shopBody(reply, ShopShape::Object);
}

async::Task<nlohmann::json> EcommerceService::getAdminStats(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/stats");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ShopError("Failed to load admin stats");
  co_return nlohmann::json(shopBody(reply, ShopShape::Object));
}

async::Task<nlohmann::json> EcommerceService::getAdminOrders(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/orders");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ShopError("Failed to load admin orders");
  co_return nlohmann::json(shopBody(reply, ShopShape::List));
}

async::Task<nlohmann::json> EcommerceService::getPendingApprovals(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/pending-approvals");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ShopError("Failed to load pending approvals");
  co_return nlohmann::json(shopBody(reply, ShopShape::List));
}

async::Task<nlohmann::json> EcommerceService::moderateOrder(std::string orderId, std::string status,
                                                            http::Client& client,
                                                            std::optional<std::string> rejectionReason) {
  // An empty id would moderate the collection's address.
  if (orderId.empty()) throw ShopError("Failed to moderate order");
  http::Url url(api_.baseUrl());
  url.path("/ecommerce/admin/orders").segment(orderId).path("/moderate");
  http::Request request("POST", url.str());
  request.headers = api_.getHeaders(auth_.getToken());
  nlohmann::ordered_json body;
  body["status"] = status;
  body["rejectionReason"] = rejectionReason ? nlohmann::ordered_json(*rejectionReason) : nlohmann::ordered_json();
  request.setJson(std::move(body));
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throwShopRefusal(reply, "Failed to moderate order");
  co_return nlohmann::json(shopBody(reply, ShopShape::Object));
}

}  // namespace quorlen::services
