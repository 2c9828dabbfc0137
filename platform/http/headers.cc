/*
 * Searches and edits a plain vector of header lines by linear scan, folding only ASCII letters so
 * the process locale cannot change a match.
 */
#include "platform/http/headers.h"

#include <algorithm>

namespace quorlen::http {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal takes b's length on trust and would read past a
  // shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (equalsIgnoreCase(n, name)) return v;
  }
  return std::nullopt;
}

void setHeader(Headers& headers, std::string_view name, std::string value) {
  auto first =
      std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
  if (first == headers.end()) {
    headers.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  // Setting "A" to 9 in [A:1, B:2, a:3] gives [A:9, B:2]; the kept line retains its own spelling.
  headers.erase(
      std::remove_if(std::next(first), headers.end(), [&](const auto& h) { return equalsIgnoreCase(h.first, name); }),
      headers.end());
}

}  // namespace quorlen::http
