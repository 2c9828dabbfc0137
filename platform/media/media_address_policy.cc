/*
 * Decides whether a remote address may be opened, and strips the sensitive parts from addresses in
 * log text. Both checks go through refusalReason(), where an empty string means accepted, so they
 * cannot disagree. scrub() finds the addresses in a text and hands each to loggable().
 */
#include "platform/media/media_address_policy.h"

#include <glib.h>

#include "platform/async/glib_ptr.h"
#include "platform/media/media_error.h"

namespace quorlen::media {

namespace {

bool isSchemeChar(char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; }

std::string refusalReason(std::string_view url) {
  if (url.empty()) return "the address is empty";
  // Read as unsigned, so the bytes of multibyte UTF-8 letters (0x80 and up) pass here and are left
  // to the UTF-8 check; as signed values they would be negative and count as control characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return "the address contains spaces or control characters";
  }
  if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) return "the address is not valid UTF-8";
  // A string_view need not end in NUL, but the parser reads up to one. A NUL inside the address
  // was refused by the loop above, so nothing is cut off.
  const std::string text(url);
  glib::ErrorPtr error;
  auto uri = glib::UriPtr::adopt(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, error.out()));
  if (!uri) return std::string("the address is malformed (") + error->message + ")";
  std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const bool hasHost = host && *host;
  for (auto& c : scheme) c = g_ascii_tolower(c);
  if (scheme != "http" && scheme != "https") return "the scheme \"" + scheme + "\" is not allowed";
  if (!hasHost) return "the address has no host";
  return {};
}

}  // namespace

void MediaAddressPolicy::checkRemote(std::string_view url) {
  const std::string reason = refusalReason(url);
  if (!reason.empty()) {
    throw MediaError(MediaError::Kind::Refused, "Refused media address " + scrub(url) + ": " + reason);
  }
}

bool MediaAddressPolicy::allowsRemote(std::string_view url) { return refusalReason(url).empty(); }

std::string MediaAddressPolicy::loggable(std::string_view url) {
  std::string_view rest = url;
  std::string out;
  const auto schemeEnd = rest.find("://");
  if (schemeEnd != std::string_view::npos) {
    out.append(rest.substr(0, schemeEnd + 3));
    rest.remove_prefix(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    out.append(authority);
    rest.remove_prefix(authorityEnd == std::string_view::npos ? rest.size() : authorityEnd);
  }
  out.append(rest.substr(0, rest.find_first_of("?#")));
  return out;
}

std::string MediaAddressPolicy::scrub(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const auto marker = text.find("://", pos);
    if (marker == std::string_view::npos) break;
    size_t start = marker;
    while (start > pos && isSchemeChar(text[start - 1])) --start;
    size_t end = marker + 3;
    while (end < text.size() && !g_ascii_isspace(text[end]) && text[end] != '"' && text[end] != '\'') ++end;
    out.append(text.substr(pos, start - pos));
    out.append(loggable(text.substr(start, end - start)));
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace quorlen::media
