#pragma once

#include <string>

namespace quorlen::app {

// The text without the blanks around it.
std::string trimBlanks(const std::string& text);

}  // namespace quorlen::app
