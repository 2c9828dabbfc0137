#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"
#include "platform/async/task.h"

namespace quorlen::services {

class OfflineEncryptingFile;

// Reads a stream to its end on the main loop and encrypts what arrives on
// worker threads: a batch of about a megabyte is encrypted and written while
// the next one is read, so memory stays bounded and the loop only ever copies
// bytes. Then commits the file.
class OfflineStreamEncryption {
 public:
  static constexpr std::size_t kReadSize = 256u << 10;
  static constexpr std::size_t kBatchSize = 1u << 20;

  // `onChunk` gets the bytes received so far after each chunk. Gives the
  // committed file's size. Destroying the task cancels the read (through
  // `cancellable`) and leaves the target as it was.
  static async::Task<std::uint64_t> encrypt(glib::ObjectPtr<GInputStream> stream,
                                            std::shared_ptr<OfflineEncryptingFile> file,
                                            glib::ObjectPtr<GCancellable> cancellable,
                                            std::function<void(std::uint64_t)> onChunk);
};

}  // namespace quorlen::services
