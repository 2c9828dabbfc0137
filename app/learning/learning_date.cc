/*
 * Turns ISO 8601 texts into display text: both methods get their fields from
 * IsoDateTime::parseFields and differ in what they return when it finds none.
 */
#include "app/learning/learning_date.h"

#include <cstdio>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

std::string LearningDate::format(const std::optional<std::string>& value) {
  if (!value) return {};
  auto fields = IsoDateTime::parseFields(*value);
  if (!fields) return *value;
  char text[32];
  // Day 5 of month 3 prints as 05/03; the year is not padded.
  std::snprintf(text, sizeof text, "%02u/%02u/%d", fields->day, fields->month, fields->year);
  return text;
}

std::optional<std::string> LearningDate::dayMonthTime(const std::string& value) {
  auto fields = IsoDateTime::parseFields(value);
  if (!fields) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u %02d:%02d", fields->day, fields->month, fields->hour, fields->minute);
  return std::string(text);
}

}  // namespace quorlen::app
