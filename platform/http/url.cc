#include "platform/http/url.h"

namespace quorlen::http {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percentEncode(std::string_view value, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ' && spaceAsPlus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

Url::Url(std::string base) {
  size_t hash = base.find('#');
  if (hash != std::string::npos) {
    fragment_ = base.substr(hash);
    base.resize(hash);
  }
  size_t question = base.find('?');
  if (question != std::string::npos) {
    query_ = base.substr(question + 1);
    base.resize(question);
  }
  path_ = std::move(base);
}

Url& Url::segment(std::string_view value) {
  // An empty id would fold ".../ugc/<id>/moderate" into ".../ugc/moderate",
  // another endpoint. The URL is refused here: str() gives no address, so a
  // request made with it fails as invalid and nothing is sent.
  if (value.empty()) refused_ = true;
  if (path_.empty() || path_.back() != '/') path_.push_back('/');
  path_ += encodeSegment(value);
  return *this;
}

Url& Url::path(std::string_view literal) {
  if (!path_.empty() && path_.back() == '/' && !literal.empty() && literal.front() == '/') literal.remove_prefix(1);
  path_ += literal;
  return *this;
}

Url& Url::query(std::string_view name, std::string_view value) {
  if (!query_.empty()) query_.push_back('&');
  query_ += encodeQueryValue(name);
  query_.push_back('=');
  query_ += encodeQueryValue(value);
  return *this;
}

std::string Url::str() const {
  if (refused_) return {};
  std::string out = path_;
  if (!query_.empty()) out += "?" + query_;
  return out + fragment_;
}

std::string Url::encodeSegment(std::string_view value) {
  // "." and ".." are unreserved but would be read as "here" and "parent" and
  // removed from the path before it is sent.
  if (value == ".") return "%2E";
  if (value == "..") return "%2E%2E";
  return percentEncode(value, false);
}

std::string Url::encodeQueryValue(std::string_view value) { return percentEncode(value, true); }

}  // namespace quorlen::http
