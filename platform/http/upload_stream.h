#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::http {

// A request body read while it is being sent: pieces held in memory and byte
// ranges of files on disk, in the order added. Files are opened and measured
// when added, so the length is known before the first byte goes out (the
// request carries a Content-Length and upload progress has a total), and a
// file that shrinks afterwards fails the read instead of sending a short
// body. Disk reads run on GIO's worker threads, never on the main loop: each
// stream reads ahead in blocks of kBlockSize (at most two held) and serves
// the sender's small reads from them without blocking, so a sender on the
// main loop reads straight from memory instead of waiting on a worker for
// every few kilobytes.
class UploadStream {
 public:
  static constexpr std::size_t kBlockSize = 512u << 10;

  UploadStream();
  ~UploadStream();
  UploadStream(const UploadStream&) = delete;
  UploadStream& operator=(const UploadStream&) = delete;

  void addBytes(std::string bytes);
  // `length` bytes from `offset`; none: to the end of the file. Throws
  // http::Error (File) when the file cannot be opened, is not a regular file
  // or the range lies beyond its end.
  void addFile(const std::filesystem::path& path, std::uint64_t offset = 0,
               std::optional<std::uint64_t> length = std::nullopt);

  std::uint64_t length() const { return length_; }
  // The stream over everything added; nothing may be added after the first call.
  GInputStream* stream();
  // Starts over: the next stream() reads everything again from the start.
  // Earlier streams stay valid and keep their own position.
  void rewind();

  // Set once a file read failed while sending (the file shrank or vanished).
  bool failed() const;
  std::string failure() const;

  struct Source;
  struct Reader;

 private:
  std::shared_ptr<Source> source_;
  glib::ObjectPtr<GInputStream> stream_;
  std::uint64_t length_ = 0;
};

}  // namespace quorlen::http
