#pragma once

#include <optional>
#include <string>

#include "platform/async/task.h"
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

  // Reloads the profile of `userId` (none: the signed-in user), with the
  // learner's lists when `isB2B`.
  async::Task<void> loadProfile(std::optional<std::string> userId = std::nullopt, bool isB2B = false);

 private:
  services::ApiService& api_;
  services::AuthService& auth_;
  services::VideoService& videos_;
};

}  // namespace quorlen::app
