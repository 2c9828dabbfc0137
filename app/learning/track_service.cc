#include "app/learning/track_service.h"

namespace quorlen::services {

TrackService::TrackService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
