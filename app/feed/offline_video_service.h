#pragma once

#include <filesystem>
#include <string>

#include "platform/async/task.h"

namespace quorlen::storage {
class SecureStore;
}

namespace quorlen::services {

// Encrypted copies of downloaded videos and the key that protects them (in the
// secure store). Built once by the service locator; touches no file and no key
// until asked.
class OfflineVideoService {
 public:
  explicit OfflineVideoService(storage::SecureStore& secureStore);
  OfflineVideoService(const OfflineVideoService&) = delete;
  OfflineVideoService& operator=(const OfflineVideoService&) = delete;

  // The path of a plain copy of the stored video, for playback. Throws when
  // the video is not stored.
  async::Task<std::filesystem::path> decryptVideoToTemp(std::string videoId);
  // Removes the plain copy; never fails.
  async::Task<void> cleanTempVideo(std::string videoId);

 private:
  storage::SecureStore& secureStore_;
};

}  // namespace quorlen::services
