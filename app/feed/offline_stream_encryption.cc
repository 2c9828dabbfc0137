/*
 * Pumps a stream into an encrypting file using two alternating batches: one fills on the main loop
 * while the other is appended on a worker. The commit comes last, after every append has been
 * awaited, so an exception on the way skips it.
 */
#include "app/feed/offline_stream_encryption.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/feed/offline_encrypting_file.h"
#include "app/feed/offline_gio_call.h"
#include "platform/async/offload.h"

namespace quorlen::services {
namespace {

// Takes both arguments by value so the work owns its data while the read loop carries on.
async::Task<void> encryptBatch(std::shared_ptr<OfflineEncryptingFile> file, std::string batch) {
  auto work = [file = std::move(file), batch = std::move(batch)] { file->append(batch); };
  co_await async::offload(std::move(work));
}

}  // namespace

async::Task<std::uint64_t> OfflineStreamEncryption::encrypt(glib::ObjectPtr<GInputStream> stream,
                                                            std::shared_ptr<OfflineEncryptingFile> file,
                                                            glib::ObjectPtr<GCancellable> cancellable,
                                                            std::function<void(std::uint64_t)> onChunk) {
  std::uint64_t received = 0;
  std::string batch;
  // A batch is below 1 MiB before a read and a read adds at most 256 KiB, so 1,310,720 bytes
  // suffice without reallocation.
  batch.reserve(kBatchSize + kReadSize);
  std::optional<async::Task<void>> writing;
  for (;;) {
    GInputStream* source = stream.get();
    GCancellable* cancel = cancellable.get();
    OfflineGioCall::Start start = [source, cancel](GAsyncReadyCallback callback, gpointer data) {
      g_input_stream_read_bytes_async(source, kReadSize, G_PRIORITY_DEFAULT, cancel, callback, data);
    };
    OfflineGioCall reading(std::move(start), cancel);
    glib::ObjectPtr<GAsyncResult> result = co_await std::move(reading);
    glib::ErrorPtr error;
    auto bytes = glib::BytesPtr::adopt(g_input_stream_read_bytes_finish(source, result.get(), error.out()));
    // Null means the read failed; the end of the stream is a non-null result of size zero, tested
    // below.
    if (!bytes) throw std::runtime_error(error ? error->message : "the stream failed");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0) break;
    batch.append(data, size);
    received += size;
    if (onChunk) onChunk(received);
    if (batch.size() >= kBatchSize) {
      // Waiting for the previous batch keeps the appends in stream order and never overlapping,
      // and limits memory to two batches.
      if (writing) co_await *writing;
      std::string full = std::exchange(batch, std::string());
      batch.reserve(kBatchSize + kReadSize);
      writing.emplace(encryptBatch(file, std::move(full)));
    }
  }
  // The tail, shorter than a full batch, may only follow the append still running.
  if (writing) co_await *writing;
  if (!batch.empty()) {
    async::Task<void> last = encryptBatch(file, std::move(batch));
    co_await last;
  }
  auto commit = [file] { return file->commit(); };
  co_return co_await async::offload(std::move(commit));
}

}  // namespace quorlen::services
