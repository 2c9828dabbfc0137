/*
 * Parses ISO 8601 text by hand and writes instants back as UTC text. All reading and checking is
 * in parseFields, which moves one Cursor from the date through the time to the offset. Both parse
 * and parseUtc turn its fields into an instant and differ only in how a text without an offset is
 * read, as local time or as UTC. Malformed text gives none rather than an exception.
 */
#include "app/core/models/iso_date_time.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace quorlen::app {
namespace {

using std::chrono::microseconds;

// A read position over text it does not own. A failed number can leave the position past the
// digits it did read, so callers give up on false instead of trying another form.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool peekDigit() const { return !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  bool eat(char c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Exactly `count` decimal digits.
  bool number(int count, int& out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!peekDigit()) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    out = value;
    return true;
  }

  // One or more digits, read as a fraction of a second (beyond microseconds
  // the digits are dropped).
  bool fraction(microseconds& out) {
    if (!peekDigit()) return false;
    long long micros = 0;
    int used = 0;
    while (peekDigit()) {
      if (used < 6) {
        micros = micros * 10 + (text_[pos_] - '0');
        ++used;
      }
      ++pos_;
    }
    // Pads a short fraction: ".5" leaves micros at 5 and used at 1, and five multiplications make
    // it 500000 microseconds.
    for (; used < 6; ++used) micros *= 10;
    out = microseconds(micros);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// "HH", "HH:MM", "HH:MM:SS[.f]" or the same without colons; the two forms are
// not mixed.
bool readTime(Cursor& in, int& hour, int& minute, int& second, microseconds& fraction) {
  minute = second = 0;
  fraction = microseconds(0);
  if (!in.number(2, hour)) return false;
  // The first separator fixes the form: after "14:" a colon is needed before the seconds too, so
  // "14:0530" stops at the minutes and parseFields rejects the leftover "30".
  bool extended = in.eat(':');
  if (!extended && !in.peekDigit()) return true;
  if (!in.number(2, minute)) return false;
  if (extended ? !in.eat(':') : !in.peekDigit()) return true;
  if (!in.number(2, second)) return false;
  if (in.eat('.') || in.eat(',')) return in.fraction(fraction);
  return true;
}

// Three outcomes: an offset with `present` true, zero with `present` false when no zone is
// written, and none for a malformed zone. Leftover text is for the caller to reject.
std::optional<std::chrono::seconds> readOffset(Cursor& in, bool& present) {
  // A space may only separate the time from its zone.
  bool spaced = in.eat(' ');
  present = true;
  if (in.eat('Z') || in.eat('z')) return std::chrono::seconds(0);
  int sign = 0;
  if (in.eat('+')) {
    sign = 1;
  } else if (in.eat('-')) {
    sign = -1;
  } else {
    present = false;
    if (spaced) return std::nullopt;
    return std::chrono::seconds(0);
  }
  int hours = 0;
  int minutes = 0;
  if (!in.number(2, hours)) return std::nullopt;
  bool extended = in.eat(':');
  if (extended || in.peekDigit()) {
    if (!in.number(2, minutes)) return std::nullopt;
  }
  if (hours > 23 || minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600 seconds.
  return std::chrono::seconds(sign * (hours * 3600 + minutes * 60));
}

std::optional<DateTime> fromLocal(const std::chrono::year_month_day& date, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Negative, so mktime itself works out whether summer time applies.
  fields.tm_isdst = -1;
  // The result -1 is also the valid instant one second before 1970, so errno tells the two apart
  // and must be cleared first.
  errno = 0;
  std::time_t seconds = std::mktime(&fields);
  if (seconds == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return DateTime(std::chrono::duration_cast<microseconds>(std::chrono::seconds(seconds)));
}

}  // namespace

std::optional<IsoDateTime::Fields> IsoDateTime::parseFields(std::string_view text) {
  Cursor in(text);
  int year = 0;
  if (in.peek() == '+' || in.peek() == '-') {
    int sign = in.peek() == '-' ? -1 : 1;
    in.eat(in.peek());
    // The signed form needs six digits: "+002025-03-07" is the year 2025, while "+2025-03-07"
    // fails at the dash.
    if (!in.number(6, year)) return std::nullopt;
    year *= sign;
  } else if (!in.number(4, year)) {
    return std::nullopt;
  }
  int month = 0;
  int day = 0;
  // The first dash fixes the form: "2025-03-07" and "20250307" pass, "2025-0307" does not.
  bool extendedDate = in.eat('-');
  if (!in.number(2, month)) return std::nullopt;
  if (extendedDate && !in.eat('-')) return std::nullopt;
  if (!in.number(2, day)) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day))};
  // Six digits can exceed what std::chrono::year can hold, so the plain int is tested as well;
  // ok() rejects days such as 30 February.
  if (year < -32767 || year > 32767 || !date.ok()) return std::nullopt;

  Fields fields;
  fields.year = year;
  fields.month = static_cast<unsigned>(month);
  fields.day = static_cast<unsigned>(day);
  if (!in.atEnd()) {
    if (!(in.eat('T') || in.eat('t') || in.eat(' '))) return std::nullopt;
    fields.hasTime = true;
    if (!readTime(in, fields.hour, fields.minute, fields.second, fields.fraction)) return std::nullopt;
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) return std::nullopt;
    bool offsetPresent = false;
    auto read = readOffset(in, offsetPresent);
    if (!read) return std::nullopt;
    if (offsetPresent) fields.offset = *read;
    if (!in.atEnd()) return std::nullopt;
  }
  return fields;
}

std::optional<DateTime> IsoDateTime::parse(std::string_view text) {
  auto fields = parseFields(text);
  if (!fields) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(fields->year), std::chrono::month(fields->month),
                                   std::chrono::day(fields->day)};
  if (!fields->offset) {
    auto local = fromLocal(date, fields->hour, fields->minute, fields->second);
    if (!local) return std::nullopt;
    return *local + fields->fraction;
  }
  auto clock =
      std::chrono::hours(fields->hour) + std::chrono::minutes(fields->minute) + std::chrono::seconds(fields->second);
  // The offset is how far the written time is ahead of UTC, hence the subtraction: 14:05 at +02:00
  // is 12:05 UTC.
  return DateTime(std::chrono::sys_days(date)) + clock - *fields->offset + fields->fraction;
}

std::optional<DateTime> IsoDateTime::parseUtc(std::string_view text) {
  auto fields = parseFields(text);
  if (!fields) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(fields->year), std::chrono::month(fields->month),
                                   std::chrono::day(fields->day)};
  auto clock =
      std::chrono::hours(fields->hour) + std::chrono::minutes(fields->minute) + std::chrono::seconds(fields->second);
  return DateTime(std::chrono::sys_days(date)) + clock - fields->offset.value_or(std::chrono::seconds(0)) +
         fields->fraction;
}

std::string IsoDateTime::format(DateTime time) {
  // Rounds down, so a time before 1970 also gets the day it falls in and time - day stays within 0
  // to 24 hours.
  auto day = std::chrono::floor<std::chrono::days>(time);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss<microseconds> clock(time - day);
  int year = static_cast<int>(date.year());
  char yearText[16];
  if (year >= 0 && year <= 9999) {
    std::snprintf(yearText, sizeof yearText, "%04d", year);
  } else {
    // The signed six-digit form that parseFields reads back.
    std::snprintf(yearText, sizeof yearText, "%c%06d", year < 0 ? '-' : '+', year < 0 ? -year : year);
  }
  long long micros = clock.subseconds().count();
  char fractionText[24];
  // Three digits when they lose nothing: 250000 microseconds give "250", 250001 give "250001".
  if (micros % 1000 == 0) {
    std::snprintf(fractionText, sizeof fractionText, "%03lld", micros / 1000);
  } else {
    std::snprintf(fractionText, sizeof fractionText, "%06lld", micros);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s-%02u-%02uT%02d:%02d:%02d.%sZ", yearText, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()), fractionText);
  return text;
}

// Cut to microseconds, so a current time written by format and parsed again compares equal.
DateTime IsoDateTime::now() { return std::chrono::floor<microseconds>(std::chrono::system_clock::now()); }

}  // namespace quorlen::app
