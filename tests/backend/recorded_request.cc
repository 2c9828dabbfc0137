/*
 * Reads a recorded request for the tests: it looks up headers without regard to ASCII case, splits
 * the raw query into decoded pairs and parses the body as JSON on each call.
 */
#include "tests/backend/recorded_request.h"

#include <glib.h>

namespace quorlen::test {

namespace {

std::string formDecode(std::string text) {
  for (char& c : text) {
    // Plus signs become spaces before unescaping, so an encoded plus survives: a+b%2Bc gives "a
    // b+c".
    if (c == '+') c = ' ';
  }
  gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  if (!decoded) return text;  // malformed escape: keep it as sent
  std::string out(decoded);
  g_free(decoded);
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // The sizes are compared first so that a shared prefix does not match; name need not be
    // null-terminated.
    if (n.size() == name.size() && g_ascii_strncasecmp(n.c_str(), name.data(), name.size()) == 0) return v;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string member = query.substr(start, end - start);
    if (!member.empty()) {
      // Only the first '=' splits, so a=b=c gives "a" and "b=c".
      size_t eq = member.find('=');
      if (eq == std::string::npos) {
        items.emplace_back(formDecode(member), "");
      } else {
        items.emplace_back(formDecode(member.substr(0, eq)), formDecode(member.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return items;
}

std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const {
  for (auto& [n, v] : queryItems()) {
    if (n == name) return v;
  }
  return std::nullopt;
}

nlohmann::ordered_json RecordedRequest::json() const { return nlohmann::ordered_json::parse(body); }

}  // namespace quorlen::test
