#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::http {

// A request that produced no reply. A reply with any status, 4xx and 5xx
// included, is not an error: it is a Response.
class Error : public std::runtime_error {
 public:
  enum class Kind {
    Network,         // resolve, connect, TLS, connection dropped
    Timeout,         // the request's own time limit ran out
    Cancelled,       // the caller cancelled, or the client went away
    TooLarge,        // the reply body passed the request's size limit
    File,            // the upload file could not be read or the download file written
    InvalidRequest,  // bad URL, header or body; nothing was sent
  };

  Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

const char* toString(Error::Kind kind);

// What a person reads when a request ran out of time (Error::Kind::Timeout):
// the program sets it in the language it shows; Portuguese until then.
void setTimeoutText(std::string text);
std::string timeoutText();

}  // namespace quorlen::http
