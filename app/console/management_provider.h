#pragma once

#include "platform/http/client.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ApiService;
class AuthService;
class EcommerceService;
class VideoService;
}  // namespace quorlen::services

namespace quorlen::app {

// State of the management console: people, content, settings and reports. Keeps
// one HTTP client of its own for its lifetime; starts with empty lists and
// requests nothing until a console view asks.
class ManagementProvider : public ui::ChangeNotifier {
 public:
  ManagementProvider(services::ApiService& api, services::AuthService& auth, services::EcommerceService& ecommerce,
                     services::VideoService& videos);

 private:
  services::ApiService& api_;
  services::AuthService& auth_;
  services::EcommerceService& ecommerce_;
  services::VideoService& videos_;
  http::Client client_;
};

}  // namespace quorlen::app
