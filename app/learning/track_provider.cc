#include "app/learning/track_provider.h"

namespace quorlen::app {

TrackProvider::TrackProvider(services::TrackService& tracks) : tracks_(tracks) {}

}  // namespace quorlen::app
