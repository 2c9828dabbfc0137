/*
 * Turns ISO 8601 text into display text through GLib. The fields are read first to see whether a
 * time was written, since that decides between the calendar-day path and the local-time path. The
 * day functions only choose patterns for format, except dayAsWritten, which stays in UTC.
 */
#include "app/core/models/date_text.h"

#include <chrono>

#include <glib.h>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {
namespace {

// Takes over the reference to `when` and releases it. Null, which GLib returns for a date outside
// its range, gives none, so callers pass a new GDateTime unchecked.
std::optional<std::string> formatted(GDateTime* when, const char* pattern) {
  if (!when) return std::nullopt;
  gchar* text = g_date_time_format(when, pattern);
  g_date_time_unref(when);
  if (!text) return std::nullopt;
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace

std::optional<std::string> DateText::format(std::string_view iso, const char* withTime, const char* dateOnly) {
  auto fields = IsoDateTime::parseFields(iso);
  if (!fields) return std::nullopt;
  if (!fields->hasTime) {
    // Built and formatted in UTC, so no zone conversion can shift the day.
    GTimeZone* utc = g_time_zone_new_utc();
    GDateTime* date = g_date_time_new(utc, fields->year, int(fields->month), int(fields->day), 0, 0, 0);
    g_time_zone_unref(utc);
    return formatted(date, dateOnly);
  }
  auto instant = IsoDateTime::parseUtc(iso);
  if (!instant) return std::nullopt;
  // Rounds down, so an instant half a second before 1970 becomes -1 and not 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant->time_since_epoch()).count();
  return formatted(g_date_time_new_from_unix_local(seconds), withTime);
}

std::optional<std::string> DateText::day(std::string_view iso) { return format(iso, "%d/%m/%Y", "%d/%m/%Y"); }

std::optional<std::string> DateText::shortDay(std::string_view iso) { return format(iso, "%-d/%-m/%Y", "%-d/%-m/%Y"); }

std::optional<std::string> DateText::dayMonthTime(std::string_view iso) { return format(iso, "%d/%m %H:%M", "%d/%m"); }

std::optional<std::string> DateText::dayTime(std::string_view iso) {
  return format(iso, "%d/%m/%Y %H:%M:%S", "%d/%m/%Y");
}

std::optional<std::string> DateText::dayAsWritten(std::string_view iso) {
  auto instant = IsoDateTime::parseUtc(iso);
  if (!instant) return std::nullopt;
  // An offset other than UTC is turned to UTC, as the parsed time is.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant->time_since_epoch()).count();
  // For example "2025-03-07T23:30-02:00" gives "08/03/2025".
  return formatted(g_date_time_new_from_unix_utc(seconds), "%d/%m/%Y");
}

}  // namespace quorlen::app
