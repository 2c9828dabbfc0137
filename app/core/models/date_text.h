#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlen::app {

// Backend dates as the screens show them, one rule for all: a timestamp
// without a zone is UTC (as the backend writes it) and is shown in the
// user's local day and time; a date alone ("2025-03-07") is a calendar day
// and stays that day in every zone. None for a text that is not ISO 8601.
class DateText {
 public:
  // "07/03/2025".
  static std::optional<std::string> day(std::string_view iso);
  // "7/3/2025": no leading zeros.
  static std::optional<std::string> shortDay(std::string_view iso);
  // "07/03 14:05"; a date alone gives "07/03".
  static std::optional<std::string> dayMonthTime(std::string_view iso);
  // "07/03/2025 14:05:09"; a date alone gives "07/03/2025".
  static std::optional<std::string> dayTime(std::string_view iso);
  // "07/03/2025" from the calendar day as written, no conversion: a UTC
  // time keeps its UTC day, a time without a zone is read as UTC too.
  static std::optional<std::string> dayAsWritten(std::string_view iso);

  // `withTime` for a timestamp (in local time), `dateOnly` for a date alone;
  // g_date_time_format patterns.
  static std::optional<std::string> format(std::string_view iso, const char* withTime, const char* dateOnly);
};

}  // namespace quorlen::app
