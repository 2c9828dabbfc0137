#pragma once

#include <string>
#include <string_view>

namespace quorlen::http {

// Builds request URLs without ever pasting user text in raw:
//   Url(base).path("/videos").segment(id).query("q", text).str()
// segment() and query() percent-encode everything outside RFC 3986's
// unreserved set, so an id such as "../auth/profile" stays one segment.
class Url {
 public:
  explicit Url(std::string base);

  // One path segment, encoded; a "/" is put in front of it. An empty one
  // refuses the whole URL: str() is then empty, which no request can use.
  Url& segment(std::string_view value);
  // A literal path written by the caller, e.g. "/videos/following".
  Url& path(std::string_view literal);
  // One query member; names and values are encoded form-style (space as "+").
  Url& query(std::string_view name, std::string_view value);

  std::string str() const;

  static std::string encodeSegment(std::string_view value);
  static std::string encodeQueryValue(std::string_view value);

 private:
  std::string path_;
  std::string query_;
  std::string fragment_;
  bool refused_ = false;
};

}  // namespace quorlen::http
