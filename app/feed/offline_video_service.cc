#include "app/feed/offline_video_service.h"

#include <stdexcept>

namespace quorlen::services {

OfflineVideoService::OfflineVideoService(storage::SecureStore& secureStore) : secureStore_(secureStore) {}

async::Task<std::filesystem::path> OfflineVideoService::decryptVideoToTemp(std::string videoId) {
  // Nothing is stored on this device yet.
  throw std::runtime_error("the video " + videoId + " is not stored on this device");
  co_return std::filesystem::path();
}

async::Task<void> OfflineVideoService::cleanTempVideo(std::string) { co_return; }

}  // namespace quorlen::services
