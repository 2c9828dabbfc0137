#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlen::http {

// Header lines in the order they were given or received; names may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;

// ASCII case-insensitive comparison, as header names and charsets compare.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The first value of a header, by case-insensitive name.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);

// Replaces the first header of that name where it stands (keeping the order)
// and drops any later ones; appends when there is none.
void setHeader(Headers& headers, std::string_view name, std::string value);

}  // namespace quorlen::http
