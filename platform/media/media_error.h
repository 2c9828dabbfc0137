#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::media {

// A media operation failed. what() is a plain sentence for logs and error
// views; it never holds an address's query (presigned links carry their
// credentials there).
class MediaError : public std::runtime_error {
 public:
  enum class Kind {
    Refused,           // the address or path may not be opened
    LoadFailed,        // the source could not be opened or played
    Superseded,        // another open() replaced this one before it finished
    Disposed,          // the player was disposed
    CommandFailed,     // the engine rejected a request
    InvalidArgument,   // a value out of its domain (NaN volume, …)
    EngineUnavailable  // the media engine could not start
  };

  MediaError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace quorlen::media
