#pragma once

#include <chrono>
#include <string>

namespace quorlen::services {

// Local date and time as ISO 8601 without a zone: three fraction digits, six
// when the microseconds are not a whole millisecond.
class OfflineLocalTime {
 public:
  static std::string format(std::chrono::system_clock::time_point at);
  static std::string now() { return format(std::chrono::system_clock::now()); }
};

}  // namespace quorlen::services
