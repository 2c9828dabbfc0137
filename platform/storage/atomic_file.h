#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace quorlen::storage {

// Replaces a file in one step: a reader, or the next run after a crash, sees
// the old content or the new one, never a mix. Blocking: call it from a
// worker thread or at shutdown, not from the UI loop.
class AtomicFile {
 public:
  // Creates missing parent directories (0700). Throws StorageError.
  static void write(const std::filesystem::path& file, std::string_view content, mode_t mode = 0600);
};

}  // namespace quorlen::storage
