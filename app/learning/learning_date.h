#pragma once

#include <optional>
#include <string>

namespace quorlen::app {

// Due and watch dates as the hub shows them.
class LearningDate {
 public:
  // "dd/mm/yyyy" from the calendar fields as written (a UTC time keeps its
  // UTC day); a text that is not ISO 8601 unchanged; none: the empty text.
  static std::string format(const std::optional<std::string>& value);
  // "dd/MM HH:mm" from the fields as written, the same way; none for a text
  // that is not ISO 8601.
  static std::optional<std::string> dayMonthTime(const std::string& value);
};

}  // namespace quorlen::app
