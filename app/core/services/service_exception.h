#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::services {

// A backend call that failed with a text for the user: the reply's "error"
// field or the call's own fixed text. Describes itself as "Exception: " and
// the message, the form the pages show after their own prefix; message()
// alone is the bare text.
class ServiceException : public std::runtime_error {
 public:
  explicit ServiceException(std::string message);

  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace quorlen::services
