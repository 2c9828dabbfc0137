/*
 * Maps video ids to file names and finds the two folders they belong in. The folder getters touch
 * the disk; the file getters only join a folder the caller already has with a name, using
 * encodeId() for the id.
 */
#include "app/feed/offline_file_names.h"

#include <cerrno>

#include <glib.h>

#include "platform/storage/directories.h"
#include "platform/storage/storage_error.h"

namespace quorlen::services {

std::string OfflineFileNames::encodeId(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(id.size());
  for (char c : id) {
    // A signed char would make bytes from 0x80 up negative, and they would count as control
    // characters; as unsigned, UTF-8 letters pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // "%" is encoded as well to keep names apart: "a/b" gives "a%2Fb", while the id "a%2Fb" gives
    // "a%252Fb".
    if (byte == '/' || byte == '%' || byte < 0x20 || byte == 0x7F) {
      name += '%';
      name += kHex[byte >> 4];
      name += kHex[byte & 0x0F];
    } else {
      name += c;
    }
  }
  return name;
}

std::filesystem::path OfflineFileNames::videosDirectory() {
  std::filesystem::path dir = storage::Directories::documentsDirectory() / "offline_videos";
  // A folder that already exists counts as success.
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
    throw storage::StorageError("Cannot create directory " + dir.string() + ": " + g_strerror(errno));
  }
  return dir;
}

std::filesystem::path OfflineFileNames::plainDirectory() {
  return storage::Directories::privateDirectory(storage::Directories::applicationCacheDirectory() / "offline_temp");
}

std::filesystem::path OfflineFileNames::encryptedFile(const std::filesystem::path& videos, std::string_view id) {
  // The suffix makes even the id ".." an ordinary name, "...enc", and keeps videos from colliding
  // with metadata.json.
  return videos / (encodeId(id) + ".enc");
}

std::filesystem::path OfflineFileNames::metadataFile(const std::filesystem::path& videos) {
  return videos / "metadata.json";
}

std::filesystem::path OfflineFileNames::plainCopy(const std::filesystem::path& plain, std::string_view id) {
  return plain / ("temp_" + encodeId(id) + ".mp4");
}

}  // namespace quorlen::services
