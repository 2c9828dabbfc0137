#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlen::services {

// Where stored videos and their plain copies live, and how a video id
// becomes a file name. The folder getters create what is missing and block:
// call them on a worker thread.
class OfflineFileNames {
 public:
  // "/", "%" and control characters as %XX, so no id reaches outside its
  // folder and two ids never share a file; anything else unchanged.
  static std::string encodeId(std::string_view id);

  // <documents>/offline_videos
  static std::filesystem::path videosDirectory();
  // <cache>/com.example.quorlen/offline_temp, 0700 and owned by the user.
  static std::filesystem::path plainDirectory();

  static std::filesystem::path encryptedFile(const std::filesystem::path& videos, std::string_view id);
  static std::filesystem::path metadataFile(const std::filesystem::path& videos);
  static std::filesystem::path plainCopy(const std::filesystem::path& plain, std::string_view id);
};

}  // namespace quorlen::services
