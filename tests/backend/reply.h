#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/backend/recorded_request.h"

namespace quorlen::test {

// What the test backend answers to one request.
struct Reply {
  int status = 200;
  std::optional<std::string> contentType;  // none: the reply has no Content-Type at all
  HeaderList headers;                      // extra headers, after Content-Type
  std::string body;                        // raw bytes, sent as they are
  std::chrono::milliseconds delay{0};      // answer this much later (the server stays responsive)
  bool neverAnswer = false;                // hold the request until the backend stops
  bool chunked = false;                    // no Content-Length: chunked transfer encoding
  bool hangUp = false;                     // close the connection without answering
  // Send the head (Content-Length of the whole body) and this many bytes of
  // the body, then nothing more until the backend stops: a stalled transfer.
  std::optional<std::size_t> stallAfter;

  static Reply json(int status, const nlohmann::ordered_json& body);
  static Reply text(int status, std::string text, std::string contentType = "text/plain; charset=utf-8");
  static Reply bytes(int status, std::string bytes, std::optional<std::string> contentType);
  static Reply empty(int status);  // no body, no Content-Type
  static Reply never();
  // The request is read and recorded, then its connection closes without a
  // reply: the client gets no HTTP answer at all.
  static Reply closeConnection();

  Reply& after(std::chrono::milliseconds d) {
    delay = d;
    return *this;
  }
  Reply& withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Reply& stallingAfter(std::size_t bytes) {
    stallAfter = bytes;
    return *this;
  }
  Reply& asChunked() {
    chunked = true;
    return *this;
  }
};

}  // namespace quorlen::test
