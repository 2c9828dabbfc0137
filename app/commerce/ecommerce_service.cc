/*
 * Turns calls about the shop into HTTP requests under the backend's /ecommerce paths and hands
 * back the decoded JSON. A call takes the base URL and headers from ApiService, the token from
 * AuthService, then sends and awaits the reply. Status 200 is the sole success; another status
 * reaches the awaiting caller as an exception. Vouchers use a local client, products accept an
 * optional one, and the administration calls borrow the caller's, which must stay alive until the
 * task ends.
 */
#include "app/commerce/ecommerce_service.h"

#include <stdexcept>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"

namespace quorlen::services {
namespace {

// Awaits inside both branches instead of returning the client's task: `own` lives in this
// coroutine's frame, so it has to stay there until the reply has arrived.
async::Task<http::Response> sendShopRequest(http::Request request, http::Client* client) {
  if (client) co_return co_await client->send(std::move(request));
  http::Client own;
  co_return co_await own.send(std::move(request));
}

}  // namespace

EcommerceService::EcommerceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<nlohmann::json> EcommerceService::getMyVouchers() {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/my-vouchers");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  // The status is tested before the body is decoded, so an error reply gives this message and not
  // a decoding error.
  if (reply.status() != 200) throw std::runtime_error("Failed to load vouchers");
  co_return reply.jsonList();
}

async::Task<nlohmann::json> EcommerceService::getProducts(http::Client* client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/products");
  // An empty tenant key counts as no key: the optional stays unset and getHeaders receives nullopt
  // instead of an empty string.
  std::optional<std::string> key;
  if (!auth_.currentApiKey().empty()) key = auth_.currentApiKey();
  request.headers = api_.getHeaders(auth_.getToken(), key);
  http::Response reply = co_await sendShopRequest(std::move(request), client);
  if (reply.status() != 200) throw std::runtime_error("Failed to load products");
  co_return reply.jsonList();
}

async::Task<nlohmann::json> EcommerceService::getAdminStats(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/stats");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw std::runtime_error("Failed to load admin stats");
  co_return reply.jsonObject();
}

async::Task<nlohmann::json> EcommerceService::getAdminOrders(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/orders");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw std::runtime_error("Failed to load admin orders");
  co_return reply.jsonList();
}

async::Task<nlohmann::json> EcommerceService::getPendingApprovals(http::Client& client) {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/admin/pending-approvals");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw std::runtime_error("Failed to load pending approvals");
  co_return reply.jsonList();
}

async::Task<nlohmann::json> EcommerceService::moderateOrder(std::string orderId, std::string status,
                                                            http::Client& client,
                                                            std::optional<std::string> rejectionReason) {
  http::Url url(api_.baseUrl());
  url.path("/ecommerce/admin/orders").segment(orderId).path("/moderate");
  http::Request request("POST", url.str());
  request.headers = api_.getHeaders(auth_.getToken());
  nlohmann::ordered_json body;
  body["status"] = status;
  // The field is sent in either case: without a reason, the default-constructed value puts an
  // explicit JSON null in the body.
  body["rejectionReason"] = rejectionReason ? nlohmann::ordered_json(*rejectionReason) : nlohmann::ordered_json();
  request.setJson(std::move(body));
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() == 200) co_return reply.jsonObject();
  // The body of a refusal is decoded too, for its reason. A JSON reply such as {"error": 5}, or
  // one that is not an object, falls through to the fixed message.
  nlohmann::json refusal = reply.json();
  if (refusal.is_object() && refusal.contains("error") && refusal["error"].is_string()) {
    throw std::runtime_error(refusal["error"].get<std::string>());
  }
  throw std::runtime_error("Failed to moderate order");
}

}  // namespace quorlen::services
