#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/headers.h"

namespace quorlen::http {

// A reply as received: any status (4xx and 5xx included), the headers and the
// raw body bytes. Text and JSON are decoded on demand by the charset rule of
// TextDecoder.
class Response {
 public:
  Response() = default;
  Response(int status, std::string reason, Headers headers, std::string body);

  int status() const { return status_; }
  bool ok() const { return status_ >= 200 && status_ < 300; }
  const std::string& reason() const { return reason_; }
  const Headers& headers() const { return headers_; }
  std::optional<std::string> header(std::string_view name) const { return findHeader(headers_, name); }
  const std::string& body() const { return body_; }

  // Lower-case media type; "application/octet-stream" when the reply has no
  // Content-Type.
  const std::string& mediaType() const { return mediaType_; }
  const std::optional<std::string>& charset() const { return charset_; }

  // Throw DecodeError on malformed text or JSON.
  std::string text() const;
  nlohmann::json json() const;
  // json() that must be an object, or a list; anything else is a DecodeError.
  nlohmann::json jsonObject() const;
  nlohmann::json jsonList() const;
  nlohmann::ordered_json orderedJson() const;

 private:
  int status_ = 0;
  std::string reason_;
  Headers headers_;
  std::string body_;
  std::string mediaType_ = "application/octet-stream";
  std::optional<std::string> charset_;
};

}  // namespace quorlen::http
