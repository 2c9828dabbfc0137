#pragma once

#include <filesystem>

namespace quorlen::storage {

// Where the app keeps its files. Every getter creates its directory when
// missing and throws StorageError when it cannot.
class Directories {
 public:
  static constexpr const char* kApplicationId = "com.example.quorlen";

  // The user's documents folder (XDG), else $HOME/Documents.
  static std::filesystem::path documentsDirectory();
  static std::filesystem::path temporaryDirectory();
  // <XDG data dir>/com.example.quorlen, 0700.
  static std::filesystem::path applicationDataDirectory();
  // <XDG cache dir>/com.example.quorlen, 0700.
  static std::filesystem::path applicationCacheDirectory();

  // A directory only the current user can enter (0700, tightened when it
  // already exists). Refuses a symlink, a non-directory or a directory owned
  // by someone else: decrypted media is kept in it.
  static std::filesystem::path privateDirectory(const std::filesystem::path& path);
};

}  // namespace quorlen::storage
