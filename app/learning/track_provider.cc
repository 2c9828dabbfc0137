#include "app/learning/track_provider.h"

namespace quorlen::app {

TrackProvider::TrackProvider(services::TrackService& tracks) : tracks_(tracks) {}

async::Task<void> TrackProvider::fetchMyTracks() { co_return; }

}  // namespace quorlen::app
