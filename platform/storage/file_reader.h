#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/async/task.h"

namespace quorlen::storage {

// Reads a whole file without blocking the main loop: GIO opens and reads it on
// its worker threads and the task resumes on the loop. Destroying the task
// cancels the read. Meant for small files (help pages, bundled assets); a file
// longer than `maxBytes` is refused after reading at most one block past it.
class FileReader {
 public:
  static constexpr std::size_t kDefaultMaxBytes = 4 * 1024 * 1024;

  // The file's bytes as they are (no encoding check). Throws StorageError
  // naming the file when it is missing, unreadable or too large.
  static async::Task<std::string> read(std::filesystem::path path, std::size_t maxBytes = kDefaultMaxBytes);
};

}  // namespace quorlen::storage
