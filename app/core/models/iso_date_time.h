#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen::app {

// A point in time as the models carry it: microsecond precision, the same as
// the backend's clients, and a range wide enough for any four-digit year.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// ISO 8601 dates and times as the backend and the stored records write them.
class IsoDateTime {
 public:
  // Accepts "2024-05-01", "2024-05-01T12:30", "2024-05-01T12:30:15.250Z",
  // "2024-05-01 12:30:15+02:00" and the forms without separators
  // ("20240501T123015Z"); "T" may also be "t" or a space, the fraction may
  // use "." or ",", and years outside 0000-9999 take a sign and six digits.
  // A text without an offset is local time. Returns none for anything else,
  // including impossible dates ("2023-02-29", "24:00").
  static std::optional<DateTime> parse(std::string_view text);
  // The same forms, a text without an offset read as UTC: the backend writes
  // its timestamps in UTC, with or without the "Z".
  static std::optional<DateTime> parseUtc(std::string_view text);

  // The calendar fields as written, with no conversion: a UTC time keeps its
  // UTC day. Accepts exactly what parse() accepts.
  struct Fields {
    int year = 0;
    unsigned month = 1;
    unsigned day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::chrono::microseconds fraction{0};
    // None: local time.
    std::optional<std::chrono::seconds> offset;
    // False for a date alone ("2024-05-01").
    bool hasTime = false;
  };
  static std::optional<Fields> parseFields(std::string_view text);

  // UTC with milliseconds ("2024-05-01T10:30:15.250Z"); six fraction digits
  // when the microseconds are not zero, so parse(format(t)) == t.
  static std::string format(DateTime time);

  static DateTime now();
};

}  // namespace quorlen::app
