#include "app/commerce/ecommerce_service.h"

namespace quorlen::services {

EcommerceService::EcommerceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
