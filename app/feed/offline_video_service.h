#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feed/offline_waiters.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::storage {
class SecureStore;
}

namespace quorlen::services {

// Encrypted copies of downloaded videos and the key that protects them (in the
// secure store). Every operation reads the folder, the metadata file and the
// key afresh; cipher and disk work runs on worker threads. Built once by the
// service locator; touches no file and no key until asked.
//
// Files: <documents>/offline_videos/<id>.enc (the IV, then AES-256-CBC with
// PKCS#7 padding of the video) and metadata.json (id -> "id", "fileSize",
// "downloadedAt", "details", in first-added order). Plain copies for playback
// live in a private cache folder and are swept at start-up.
class OfflineVideoService {
 public:
  static constexpr const char* kKeyName = "offline_encryption_key";
  using Progress = std::function<void(double)>;

  explicit OfflineVideoService(storage::SecureStore& secureStore);
  ~OfflineVideoService();
  OfflineVideoService(const OfflineVideoService&) = delete;
  OfflineVideoService& operator=(const OfflineVideoService&) = delete;

  // GET on a client of its own, without token or tenant key; only 200 is
  // stored ("Failed to download video: Status code <n>" otherwise, nothing
  // written). `progress` gets received / declared length after each chunk,
  // only when a length above 0 was declared. A failure keeps an earlier copy.
  async::Task<void> downloadAndEncryptVideo(std::string videoId, std::string url, nlohmann::ordered_json details,
                                            Progress progress = {});
  // The path of a fresh plain copy of the stored video, for playback.
  async::Task<std::filesystem::path> decryptVideoToTemp(std::string videoId);
  // The 32 key bytes; made and stored when missing or undecodable. A store
  // that cannot be read fails and nothing is written. One key is made at a
  // time: callers that arrive meanwhile share its result.
  async::Task<std::string> getOrCreateEncryptionKey();
  // The metadata entries (copies) in the file's order; a missing or damaged
  // file gives none.
  async::Task<std::vector<nlohmann::ordered_json>> getDownloadedVideos();
  // Removes the encrypted file, the plain copy and the entry.
  async::Task<void> deleteDownload(std::string videoId);
  // Removes the plain copy; never fails (logs).
  async::Task<void> cleanTempVideo(std::string videoId);
  // Removes the plain copies an earlier run left behind; never fails (logs).
  static async::Task<void> sweepPlainCopies();

 private:
  struct KeyFlight {
    OfflineWaiters waiters;
    bool done = false;
    std::string key;
    std::exception_ptr error;
  };

  async::Task<void> runKeyFlight(std::shared_ptr<KeyFlight> flight);
  async::Task<std::string> readOrCreateKey();
  async::Task<void> saveMetadata(std::string videoId, nlohmann::ordered_json details, std::uint64_t fileSize);

  storage::SecureStore& secureStore_;
  // Metadata updates run one after another, across worker threads.
  std::shared_ptr<std::mutex> metadataLock_ = std::make_shared<std::mutex>();
  std::shared_ptr<KeyFlight> keyFlight_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::services
