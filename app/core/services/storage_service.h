#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/cancellation_token.h"
#include "platform/async/clock.h"
#include "platform/async/task.h"
#include "platform/http/client.h"

namespace quorlen::services {

// Moves media files from the device to where the backend wants them and
// gives back their public address. The backend answers each signature
// request with either a presigned object-store address (the file is PUT
// there, streamed from disk) or the parameters of one signed upload to the
// media service (videos go in 6 MiB chunks). Profile pictures and product
// images go to the media service directly, unsigned, with the configured
// upload preset.
//
// The media service's upload address, cloud name and unsigned preset are
// taken from AppSettings when the service is built. The token and tenant key
// are read from AuthService at each call. Each signed upload runs on an HTTP
// client of its own, closed on every way out; nothing is retried. Presigned
// addresses and signatures never reach a log line or an error text.
//
// The service, the hub and the ApiService must outlive the tasks it returns.
class StorageService {
 public:
  // "url" (the public address) and "public_id".
  using UploadResult = std::map<std::string, std::string>;
  // Fraction sent, from 0 to 1.
  using Progress = std::function<void(double fraction)>;

  static constexpr std::uint64_t kChunkSize = 6u << 20;

  StorageService(AuthService& auth, ApiService& api, async::Clock& clock = async::Clock::system());
  StorageService(const StorageService&) = delete;
  StorageService& operator=(const StorageService&) = delete;

  // Uploads a video file. Failures are exceptions whose what() is the text to
  // show: the service's own messages are std::runtime_error, a transfer that
  // got no reply (refused, timed out, cancelled while in flight) is
  // http::Error.
  async::Task<UploadResult> uploadWithProgress(std::filesystem::path path, Progress onProgress,
                                               std::shared_ptr<CancellationToken> cancelToken = nullptr);
  // Uploads bytes already in memory (thumbnails, batch items); progress is
  // only reported at the end. Fails like uploadWithProgress.
  async::Task<UploadResult> uploadBytesWithProgress(std::string bytes, std::string fileName, std::string contentType,
                                                    std::string folder, Progress onProgress, std::string resourceType,
                                                    std::shared_ptr<CancellationToken> cancelToken = nullptr);

  // Unsigned uploads of an image chosen by the user: its secure address, or
  // none on any failure (logged, never thrown).
  async::Task<std::optional<std::string>> uploadProductImage(std::filesystem::path image);
  async::Task<std::optional<std::string>> uploadProfilePicture(std::filesystem::path image);

  // A file name reduced to lower-case a-z, 0-9 and single "-", without its
  // extension, accents folded, at most 254 characters.
  static std::string sanitizeFilename(std::string_view name);

 private:
  async::Task<nlohmann::json> getSignature(std::optional<std::string> contentType, std::optional<std::string> folder,
                                           std::optional<std::string> resourceType);
  async::Task<UploadResult> uploadFileToObjectStore(std::filesystem::path path, std::uint64_t size,
                                                    nlohmann::json params, Progress onProgress,
                                                    std::shared_ptr<CancellationToken> cancelToken);
  async::Task<UploadResult> uploadFileInChunks(std::filesystem::path path, std::uint64_t size, nlohmann::json params,
                                               Progress onProgress, std::shared_ptr<CancellationToken> cancelToken);
  async::Task<std::optional<std::string>> uploadUnsignedImage(std::filesystem::path image, std::string namePrefix,
                                                              std::string folder, std::string logPrefix);
  // The media service's upload address for one cloud and resource type.
  std::string mediaUploadUrl(const std::string& cloudName, const std::string& resourceType) const;

  AuthService& auth_;
  ApiService& api_;
  async::Clock* clock_;
  std::string mediaUploadBaseUrl_;
  std::string cloudName_;
  std::string uploadPreset_;
  // The unsigned image uploads share this one client; signed uploads never
  // use it.
  http::Client mediaClient_;
};

}  // namespace quorlen::services
