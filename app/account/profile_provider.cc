#include "app/account/profile_provider.h"

namespace quorlen::app {

ProfileProvider::ProfileProvider(services::ApiService& api, services::AuthService& auth, services::VideoService& videos)
    : api_(api), auth_(auth), videos_(videos) {}

async::Task<void> ProfileProvider::loadProfile(std::optional<std::string>, bool) { co_return; }

}  // namespace quorlen::app
