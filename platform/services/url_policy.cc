#include "platform/services/url_policy.h"

#include <glib.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::services {
namespace {

glib::UriPtr parse(std::string_view url, GUriFlags flags) {
  if (url.empty() || url.find('\0') != std::string_view::npos) return nullptr;
  std::string text(url);
  return glib::UriPtr::adopt(g_uri_parse(text.c_str(), flags, nullptr));
}

bool isBlank(const char* s) { return !s || !*s; }

// GLib accepts spaces, controls and quotes anywhere; an address handed to a
// browser or mail client must not carry them.
bool hasForbiddenCharacters(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\' || c == '`') return true;
  }
  return !g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr);
}

// After parsing (IDN hosts are punycoded): a DNS name, IPv4 or IPv6 literal.
bool isHostName(const char* host) {
  if (isBlank(host)) return false;
  for (const char* p = host; *p; ++p) {
    if (!g_ascii_isalnum(*p) && *p != '.' && *p != '-' && *p != '_' && *p != ':' && *p != '%') return false;
  }
  return true;
}

constexpr size_t kMaxLogged = 200;

}  // namespace

bool UrlPolicy::allows(std::string_view url) {
  if (hasForbiddenCharacters(url)) return false;
  // Strict parsing (no G_URI_FLAGS_PARSE_RELAXED): bad escapes or ports make
  // the URL invalid rather than being patched up.
  auto uri = parse(url, G_URI_FLAGS_NONE);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  if (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) {
    return isHostName(g_uri_get_host(uri.get()));
  }
  if (g_ascii_strcasecmp(scheme, "mailto") == 0) return !isBlank(g_uri_get_path(uri.get()));
  return false;
}

std::string UrlPolicy::loggable(std::string_view url) {
  auto uri = parse(url, GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED));
  if (!uri) return "<malformed URL>";
  std::string out = g_uri_get_scheme(uri.get());
  out += ':';
  if (const char* host = g_uri_get_host(uri.get())) {
    out += "//";
    out += host;
    // Appended in two steps: g++ 12 at -O2 reports a false overflow in `":" + std::string`.
    if (int port = g_uri_get_port(uri.get()); port > 0) {
      out += ':';
      out += std::to_string(port);
    }
  }
  out += g_uri_get_path(uri.get());
  if (out.size() > kMaxLogged) {
    out.resize(kMaxLogged);
    out += "…";
  }
  // A log line must stay valid UTF-8 even when the address was not.
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
    out = glib::CharsPtr::adopt(g_utf8_make_valid(out.data(), static_cast<gssize>(out.size()))).get();
  }
  return out;
}

}  // namespace quorlen::services
