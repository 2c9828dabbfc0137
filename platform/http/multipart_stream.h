#pragma once

#include <cstdint>
#include <string>

#include <gio/gio.h>

#include "platform/http/multipart_body.h"
#include "platform/http/upload_stream.h"

namespace quorlen::http {

// The wire form of a MultipartBody, read while the request is being sent:
// file parts come from disk (see UploadStream). libsoup's own SoupMultipart
// builds the whole body in memory, so the framing is done here.
class MultipartStream {
 public:
  // Throws http::Error (File) when a file cannot be opened or a range falls
  // outside its file.
  explicit MultipartStream(const MultipartBody& body);
  MultipartStream(const MultipartStream&) = delete;
  MultipartStream& operator=(const MultipartStream&) = delete;

  const std::string& contentType() const { return contentType_; }
  std::uint64_t contentLength() const { return body_.length(); }
  GInputStream* stream() { return body_.stream(); }
  void rewind() { body_.rewind(); }

  // Set once a file read failed while sending (the file shrank or vanished).
  bool failed() const { return body_.failed(); }
  std::string failure() const { return body_.failure(); }

 private:
  UploadStream body_;
  std::string contentType_;
};

}  // namespace quorlen::http
