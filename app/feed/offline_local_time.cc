/*
 * Formats a time point as local calendar time with a fraction whose width depends on its
 * microseconds.
 */
#include "app/feed/offline_local_time.h"

#include <cstdio>
#include <ctime>

namespace quorlen::services {

std::string OfflineLocalTime::format(std::chrono::system_clock::time_point at) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  long long seconds = micros / 1000000;
  long long fraction = micros % 1000000;
  // Division truncates towards zero, so times before the epoch need a borrow: -1 microsecond
  // becomes second -1 with fraction 999999.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&whole, &local);
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  char digits[16];
  // A fraction of 120000 gives ".120", while 120500 gives ".120500".
  if (fraction % 1000 == 0) {
    std::snprintf(digits, sizeof digits, ".%03lld", fraction / 1000);
  } else {
    std::snprintf(digits, sizeof digits, ".%06lld", fraction);
  }
  return std::string(text, static_cast<std::size_t>(n)) + digits;
}

}  // namespace quorlen::services
