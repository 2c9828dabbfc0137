#include "app/console/management_provider.h"

namespace quorlen::app {

ManagementProvider::ManagementProvider(services::ApiService& api, services::AuthService& auth,
                                       services::EcommerceService& ecommerce, services::VideoService& videos)
    : api_(api), auth_(auth), ecommerce_(ecommerce), videos_(videos) {}

}  // namespace quorlen::app
