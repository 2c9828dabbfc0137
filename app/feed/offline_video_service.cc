#include "app/feed/offline_video_service.h"

namespace quorlen::services {

OfflineVideoService::OfflineVideoService(storage::SecureStore& secureStore) : secureStore_(secureStore) {}

}  // namespace quorlen::services
