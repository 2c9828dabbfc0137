#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ApiService;
class AuthService;
class VideoService;
}  // namespace quorlen::services

namespace quorlen::app {

// The profile on screen (published videos, visited user, follow state) and the
// signed-in learner's assigned and company videos, history, certificates and
// vouchers. Starts empty.
class ProfileProvider : public ui::ChangeNotifier {
 public:
  ProfileProvider(services::ApiService& api, services::AuthService& auth, services::VideoService& videos);

 private:
  services::ApiService& api_;
  services::AuthService& auth_;
  services::VideoService& videos_;
};

}  // namespace quorlen::app
