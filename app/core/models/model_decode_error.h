#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlen::app {

// Raised when a backend or stored record cannot become a model; the record is
// rejected as a whole. The message names the key (as a path into the record)
// and what was expected there, never the offending value, which may be a
// secret.
class ModelDecodeError : public std::runtime_error {
 public:
  enum class Kind {
    type,    // a present value of the wrong JSON type
    format,  // the right JSON type, but an unreadable text (a date, UTF-8)
  };

  ModelDecodeError(Kind kind, std::string path, std::string expected);

  Kind kind() const { return kind_; }
  // "" for the record itself, else e.g. "badges[0].unlockedAt".
  const std::string& path() const { return path_; }
  const std::string& expected() const { return expected_; }

  // The same error seen from the enclosing record: `parent` is the key or
  // list element ("badges[0]") that held the failing record.
  ModelDecodeError within(std::string_view parent) const;

 private:
  Kind kind_;
  std::string path_;
  std::string expected_;
};

}  // namespace quorlen::app
