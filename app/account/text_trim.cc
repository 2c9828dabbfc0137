/*
 * Cuts ASCII whitespace from both ends; empty or all-blank text gives an empty string.
 */
#include "app/account/text_trim.h"

namespace quorlen::app {

std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace quorlen::app
