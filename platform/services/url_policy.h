#pragma once

#include <string>
#include <string_view>

namespace quorlen::services {

// Which addresses may leave the app for the desktop: only well-formed http
// and https URLs with a host and mailto with an address. Everything else
// (file:, javascript:, custom schemes, relative or malformed text) could run
// or open something local and is refused.
class UrlPolicy {
 public:
  static bool allows(std::string_view url);

  // The URL without user info, query or fragment, for log lines: presigned
  // links carry their credentials in the query.
  static std::string loggable(std::string_view url);
};

}  // namespace quorlen::services
