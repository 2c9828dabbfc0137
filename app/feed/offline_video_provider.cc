#include "app/feed/offline_video_provider.h"

namespace quorlen::app {

OfflineVideoProvider::OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync)
    : store_(store), sync_(sync) {}

}  // namespace quorlen::app
