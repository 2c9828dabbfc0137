#pragma once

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

 private:
  storage::SecureStore& secureStore_;
};

}  // namespace quorlen::services
