#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::services {

// A failure of the cipher, described by OpenSSL's own error queue (which it
// empties), e.g. "error:1C800064:Provider routines::bad decrypt".
class OfflineCipherError : public std::runtime_error {
 public:
  explicit OfflineCipherError(const std::string& step);

 private:
  static std::string describe(const std::string& step);
};

}  // namespace quorlen::services
