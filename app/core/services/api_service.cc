#include "app/core/services/api_service.h"

#include <glib.h>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "platform/http/url.h"

namespace quorlen::services {
namespace {

constexpr std::string_view kEmulatorLocalhost = "localhost:4566";
constexpr std::string_view kEmulatorLoopback = "127.0.0.1:4566";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void replaceFirst(std::string& text, std::string_view from, std::string_view to) {
  if (size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Host of an absolute URL as it goes back into an address (IPv6 in brackets,
// lower case); empty when the text is not one.
std::string hostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  for (char& c : host) c = static_cast<char>(g_ascii_tolower(c));
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host;
}

}  // namespace

ApiService::ApiService() : baseUrl_(determineBaseUrl()) {}

std::string ApiService::determineBaseUrl() {
  return app::DotEnv::instance().get("API_BASE_URL").value_or("http://127.0.0.1:3000");
}

http::Headers ApiService::getHeaders(std::optional<std::string> token, std::optional<std::string> apiKey) const {
  http::Headers headers;
  headers.emplace_back("Content-Type", "application/json");
  if (token) headers.emplace_back("Authorization", "Bearer " + *token);
  if (apiKey) headers.emplace_back("x-api-key", std::move(*apiKey));
  return headers;
}

std::string ApiService::meUrl() const { return baseUrl_ + "/auth/me"; }
std::string ApiService::videosUrl() const { return baseUrl_ + "/videos"; }
std::string ApiService::singleVideoUrl(std::string_view videoId) const {
  return http::Url(baseUrl_ + "/videos").segment(videoId).str();
}
std::string ApiService::followingVideosUrl() const { return baseUrl_ + "/videos/following"; }
std::string ApiService::userVideosUrl(std::string_view userId) const {
  return http::Url(baseUrl_ + "/videos/user").segment(userId).str();
}
std::string ApiService::userProfileUrl(std::string_view userId) const {
  return http::Url(baseUrl_ + "/users").segment(userId).str();
}
std::string ApiService::userHistoryUrl(std::string_view userId) const {
  return http::Url(baseUrl_ + "/history").segment(userId).str();
}
std::string ApiService::commentsUrl() const { return baseUrl_ + "/comments"; }
std::string ApiService::likesUrl() const { return baseUrl_ + "/likes"; }
std::string ApiService::followUrl() const { return baseUrl_ + "/social/follow"; }
std::string ApiService::followStatusUrl(std::string_view userId) const {
  return http::Url(baseUrl_ + "/social/status").segment(userId).str();
}
std::string ApiService::reportVideoUrl() const { return baseUrl_ + "/moderation/report"; }
std::string ApiService::reportsUrl() const { return baseUrl_ + "/moderation/reports"; }
std::string ApiService::trainingAnalyticsUrl() const { return baseUrl_ + "/analytics/training"; }
std::string ApiService::notificationsUrl() const { return baseUrl_ + "/notifications"; }
std::string ApiService::cloudinarySignatureUrl() const { return baseUrl_ + "/cloudinary/signature"; }
std::string ApiService::myTracksUrl() const { return baseUrl_ + "/api/tracks/my-tracks"; }
std::string ApiService::trackDetailsUrl(std::string_view trackId) const {
  return http::Url(baseUrl_ + "/api/tracks").segment(trackId).str();
}
std::string ApiService::joinTrackUrl(std::string_view trackId) const {
  return http::Url(baseUrl_ + "/api/tracks").segment(trackId).path("/join").str();
}
std::string ApiService::b2bTracksUrl() const { return baseUrl_ + "/api/b2b/tracks"; }
std::string ApiService::trackProgressReportUrl(std::string_view trackId) const {
  return http::Url(baseUrl_ + "/api/b2b/tracks").segment(trackId).path("/progress").str();
}
std::string ApiService::bulkUpdateEmployeesUrl() const { return baseUrl_ + "/api/b2b/employees/bulk-update"; }
std::string ApiService::batchDeleteVideosUrl() const { return baseUrl_ + "/api/b2b/videos/batch-delete"; }

bool ApiService::isEmulatorUrl(std::string_view url) {
  return contains(url, kEmulatorLocalhost) || contains(url, kEmulatorLoopback);
}

// The object-store emulator listens on the backend's machine: a backend on
// this machine keeps the port, a remote one serves the bucket through its
// own HTTPS front instead. Reads the configuration at each call, not baseUrl.
std::string ApiService::rewriteEmulatorUrl(std::string url) {
  auto apiBase = app::DotEnv::instance().get("API_BASE_URL");
  if (!apiBase) return url;
  std::string host = hostOf(*apiBase);
  if (host.empty()) return url;
  if (host == "localhost" || host == "127.0.0.1") {
    std::string target = host + ":4566";
    replaceAll(url, kEmulatorLocalhost, target);
    replaceAll(url, kEmulatorLoopback, target);
    return url;
  }
  replaceAll(url, kEmulatorLocalhost, host);
  replaceAll(url, kEmulatorLoopback, host);
  if (url.rfind("http://", 0) == 0) url.replace(0, 7, "https://");
  return url;
}

std::string ApiService::getOptimizedVideoUrl(std::string_view url) const {
  std::string out(url);
  if (isEmulatorUrl(out)) return rewriteEmulatorUrl(std::move(out));
  if (contains(out, app::AppSettings::current().mediaDeliveryDomain) && contains(out, "/upload/")) {
    replaceFirst(out, "/upload/", "/upload/f_auto,q_auto/");
  }
  return out;
}

std::string ApiService::getThumbnailUrl(std::string_view videoUrl, std::optional<std::string> thumbnailUrl) const {
  std::string out = thumbnailUrl && !thumbnailUrl->empty() ? std::move(*thumbnailUrl) : std::string(videoUrl);
  if (isEmulatorUrl(out)) return rewriteEmulatorUrl(std::move(out));
  if (!contains(out, app::AppSettings::current().mediaDeliveryDomain)) return out;
  replaceFirst(out, "/upload/", "/upload/q_auto,f_auto,w_720/");
  // The media service renders a still in the format the extension names.
  // When the last segment has no extension, a dot further left belongs to
  // the host or a folder: add the extension instead of cutting there.
  size_t dot = out.rfind('.');
  size_t slash = out.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    out += ".jpg";
  } else if (dot + 1 < out.size()) {
    out.replace(dot, std::string::npos, ".jpg");
  }
  return out;
}

}  // namespace quorlen::services
