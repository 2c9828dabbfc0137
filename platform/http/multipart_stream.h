#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/http/multipart_body.h"

namespace quorlen::http {

// The wire form of a MultipartBody as a GInputStream that reads file parts
// from disk while the request is being sent. libsoup's own SoupMultipart
// builds the whole body in memory, so the framing is done here. The total
// length is known up front (files are measured and opened when this is
// built), so the request carries a Content-Length and upload progress has a
// total. Reads run on GIO's worker threads, never on the main loop.
class MultipartStream {
 public:
  // Throws http::Error (File) when a file cannot be opened or a range falls
  // outside its file.
  explicit MultipartStream(const MultipartBody& body);
  ~MultipartStream();
  MultipartStream(const MultipartStream&) = delete;
  MultipartStream& operator=(const MultipartStream&) = delete;

  const std::string& contentType() const { return contentType_; }
  std::uint64_t contentLength() const { return contentLength_; }
  GInputStream* stream() const { return stream_; }

  // Set once a file read failed while sending (the file shrank or vanished).
  bool failed() const;
  std::string failure() const;

  struct Source;

 private:
  std::shared_ptr<Source> source_;
  GInputStream* stream_ = nullptr;
  std::string contentType_;
  std::uint64_t contentLength_ = 0;
};

}  // namespace quorlen::http
