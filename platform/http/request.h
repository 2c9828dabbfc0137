#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/async/cancellation.h"
#include "platform/http/headers.h"
#include "platform/http/multipart_body.h"

namespace quorlen::http {

// One HTTP exchange to perform with Client::send or Client::download.
class Request {
 public:
  struct RawBody {
    std::string bytes;
    std::string contentType;  // empty: leave the caller's Content-Type header as it is
  };
  struct FileBody {
    std::filesystem::path path;
    std::string contentType;  // empty: leave the caller's Content-Type header as it is
  };
  using Body = std::variant<std::monostate, RawBody, nlohmann::ordered_json, MultipartBody, FileBody>;
  // Upload: bytes written so far and the body's total length.
  using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
  // Download: bytes received so far and the announced total, or -1 when unknown.
  using DownloadProgress = std::function<void(std::uint64_t received, std::int64_t total)>;

  static constexpr std::size_t kDefaultMaxReplySize = 64u << 20;
  // A person waits on every request: one that sets no limit of its own gets
  // these. An exchange gets a deadline; a transfer, which may rightly take
  // long, ends only when no byte moved for a while.
  static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};
  static constexpr std::chrono::milliseconds kDefaultStallLimit{60'000};

  Request() = default;
  Request(std::string method, std::string url) : method(std::move(method)), url(std::move(url)) {}

  Request& addHeader(std::string name, std::string value);
  // JSON body, members in the order given. Sets "Content-Type:
  // application/json" only when the headers hold no Content-Type.
  Request& setJson(nlohmann::ordered_json json);
  // Raw bytes; a non-empty content type replaces the Content-Type header.
  Request& setBody(std::string bytes, std::string contentType = {});
  // The file's bytes as they are, read from disk while they are sent (a
  // large file is never held in memory). The file is opened and measured
  // when the request starts; a non-empty content type replaces the
  // Content-Type header.
  Request& setBodyFromFile(std::filesystem::path path, std::string contentType = {});
  // Its multipart Content-Type (with the boundary) replaces any other.
  Request& setMultipart(MultipartBody multipart);

  std::string method = "GET";  // any token: GET, POST, PATCH, PROPFIND, ...
  std::string url;
  Headers headers;  // sent in this order, except that libsoup writes the
                    // header names it knows (Content-Type, Authorization, ...)
                    // before custom ones
  Body body;
  // Covers the whole exchange: connect, send, wait and receive. None:
  // kDefaultTimeout, except for a transfer, which has no overall limit.
  std::optional<std::chrono::milliseconds> timeout;
  // Ends the request when no byte went out or came in for this long (the
  // wait for the reply's head included). None: kDefaultStallLimit for a
  // transfer without a timeout of its own, no such limit otherwise.
  std::optional<std::chrono::milliseconds> stallLimit;
  // An upload or download whose length has no bound in time. A file or
  // multipart body and Client::download are transfers whatever this says.
  bool transfer = false;
  std::optional<async::Cancellation> cancellation;
  UploadProgress onUploadProgress;
  DownloadProgress onDownloadProgress;
  // Largest reply body kept in memory; past it the transfer is aborted
  // (Error::Kind::TooLarge). A download's file is not limited by it.
  std::size_t maxReplySize = kDefaultMaxReplySize;
};

}  // namespace quorlen::http
