#include "app/commerce/ecommerce_service.h"

#include <stdexcept>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::services {

EcommerceService::EcommerceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<nlohmann::json> EcommerceService::getMyVouchers() {
  http::Request request("GET", api_.baseUrl() + "/ecommerce/my-vouchers");
  request.headers = api_.getHeaders(auth_.getToken());
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw std::runtime_error("Failed to load vouchers");
  co_return reply.jsonList();
}

}  // namespace quorlen::services
