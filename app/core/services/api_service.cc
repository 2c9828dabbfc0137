/*
 * Talks to the backend over HTTP: it builds addresses, adapts media links for playback and
 * thumbnails, and runs the search, notification, audit, health and tenant requests. A request is
 * built, given its headers, sent through a new client and accepted with status 200 alone. Standard
 * exceptions on the way are logged, and the caller gets nullopt or a default value. Calls that
 * want a plain JSON object leave these steps to objectOn200; those that need a list, text or
 * further checks do them themselves. The session is optional, and without it no token is sent.
 */
#include "app/core/services/api_service.h"

#include <glib.h>

#include <chrono>
#include <stdexcept>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/auth_service.h"
#include "platform/async/glib_ptr.h"
#include "platform/http/client.h"
#include "platform/http/decode_error.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

// Both spellings are kept because links are matched as text, not by resolving the host.
constexpr std::string_view kEmulatorLocalhost = "localhost:4566";
constexpr std::string_view kEmulatorLoopback = "127.0.0.1:4566";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text. With a backend on "localhost" the replacement
  // equals the text sought, and searching again from the same place would loop forever. `from`
  // must not be empty.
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
  // Text without a scheme does not parse or has no host. Either way the result is empty, which
  // rewriteEmulatorUrl takes as a reason to leave the link alone.
  auto uri = glib::UriPtr::adopt(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return {};
  std::string host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  for (char& c : host) c = static_cast<char>(g_ascii_tolower(c));
  // GLib returns an IPv6 host without brackets, so "::1" becomes "[::1]" here.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host;
}

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int64_t kAuditPageSize = 15;
constexpr const char* kTestAlertComponent = "Simulação Painel Super Admin";
// Older backends only know the second address.
constexpr const char* kNotificationStatusPaths[] = {"/notifications/unread-status", "/notifications/status"};

// An empty string counts as not given, so an unset filter field does not send a bare "action=".
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

void queryWhenGiven(http::Url& url, std::string_view name, const std::optional<std::string>& value) {
  if (given(value)) url.query(name, *value);
}

// The audit-log filters, in the order the backend documents them.
void auditFilters(http::Url& url, const std::optional<std::string>& companyId, const std::optional<std::string>& action,
                  const std::optional<std::string>& actorEmail) {
  queryWhenGiven(url, "companyId", companyId);
  queryWhenGiven(url, "action", action);
  queryWhenGiven(url, "actorEmail", actorEmail);
}

void logFailure(const char* prefix, const std::exception& e) { log::error(std::string(prefix) + e.what()); }

// Stands in for a reply that could not be had, so callers can read the three flags without
// checking for failure.
json defaultNotificationStatus() {
  json status = json::object();
  status["direct"] = false;
  status["everyone"] = false;
  status["any"] = false;
  return status;
}

// Makes a failed load look like an empty log that has one page, with the requested page number
// kept. fetchAuditPage is the call that tells failure from emptiness.
json emptyAuditPage(std::int64_t page) {
  json empty = json::object();
  empty["logs"] = json::array();
  empty["total"] = 0;
  empty["page"] = page;
  empty["totalPages"] = 1;
  return empty;
}

}  // namespace

// The base address is read once, here. The clock is kept as a pointer and must outlive the
// service.
ApiService::ApiService(async::Clock& clock) : baseUrl_(determineBaseUrl()), clock_(&clock) {}

std::string ApiService::determineBaseUrl() {
  // Configure the address without a trailing slash: the fixed paths are appended as "/videos" and
  // the like, so one would give "//videos".
  return app::DotEnv::instance().get("API_BASE_URL").value_or("http://127.0.0.1:3000");
}

// A credential that is absent leaves its header out altogether.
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
  // Ids go in through segment(), while fixed paths are joined as text. Joined that way, an id
  // containing "/" would change the path.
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
  // The fixed ending follows the id: for track "t1" the path is "/api/tracks/t1/join".
  return http::Url(baseUrl_ + "/api/tracks").segment(trackId).path("/join").str();
}
std::string ApiService::b2bTracksUrl() const { return baseUrl_ + "/api/b2b/tracks"; }
std::string ApiService::trackProgressReportUrl(std::string_view trackId) const {
  return http::Url(baseUrl_ + "/api/b2b/tracks").segment(trackId).path("/progress").str();
}
std::string ApiService::bulkUpdateEmployeesUrl() const { return baseUrl_ + "/api/b2b/employees/bulk-update"; }
std::string ApiService::batchDeleteVideosUrl() const { return baseUrl_ + "/api/b2b/videos/batch-delete"; }

bool ApiService::isEmulatorUrl(std::string_view url) {
  // Looks anywhere in the text, not just at the host.
  return contains(url, kEmulatorLocalhost) || contains(url, kEmulatorLoopback);
}

// The object-store emulator listens on the backend's machine: a backend on
// this machine keeps the port, a remote one serves the bucket through its
// own HTTPS front instead. Reads the configuration at each call, not baseUrl.
std::string ApiService::rewriteEmulatorUrl(std::string url) {
  auto apiBase = app::DotEnv::instance().get("API_BASE_URL");
  // baseUrl_ has a fallback address, but this does not use it: with no configured address, links
  // stay as they are.
  if (!apiBase) return url;
  std::string host = hostOf(*apiBase);
  if (host.empty()) return url;
  if (host == "localhost" || host == "127.0.0.1") {
    std::string target = host + ":4566";
    replaceAll(url, kEmulatorLocalhost, target);
    replaceAll(url, kEmulatorLoopback, target);
    return url;
  }
  // The port goes along with the old host: with host "backend", "localhost:4566/b/v.mp4" becomes
  // "backend/b/v.mp4".
  replaceAll(url, kEmulatorLocalhost, host);
  replaceAll(url, kEmulatorLoopback, host);
  if (url.rfind("http://", 0) == 0) url.replace(0, 7, "https://");
  return url;
}

std::string ApiService::getOptimizedVideoUrl(std::string_view url) const {
  std::string out(url);
  // Tested first, so emulator links never receive the delivery options below.
  if (isEmulatorUrl(out)) return rewriteEmulatorUrl(std::move(out));
  if (contains(out, app::AppSettings::current().mediaDeliveryDomain) && contains(out, "/upload/")) {
    // Turns "/upload/v1/a.mp4" into "/upload/f_auto,q_auto/v1/a.mp4"; a later folder also named
    // "upload" is left alone. Pass the stored link, not an earlier result, or the options are
    // inserted twice.
    replaceFirst(out, "/upload/", "/upload/f_auto,q_auto/");
  }
  return out;
}

std::string ApiService::getThumbnailUrl(std::string_view videoUrl, std::optional<std::string> thumbnailUrl) const {
  // An empty thumbnail counts as missing, and the still is then derived from the video's own
  // address.
  std::string out = thumbnailUrl && !thumbnailUrl->empty() ? std::move(*thumbnailUrl) : std::string(videoUrl);
  if (isEmulatorUrl(out)) return rewriteEmulatorUrl(std::move(out));
  // Links on other hosts come back unchanged, so without a thumbnail the result is the video
  // address itself.
  if (!contains(out, app::AppSettings::current().mediaDeliveryDomain)) return out;
  // Does nothing when the link has no "/upload/" part, but the extension below is still changed.
  replaceFirst(out, "/upload/", "/upload/q_auto,f_auto,w_720/");
  // The media service renders a still in the format the extension names.
  // When the last segment has no extension, a dot further left belongs to
  // the host or a folder: add the extension instead of cutting there.
  size_t dot = out.rfind('.');
  size_t slash = out.rfind('/');
  // For ".../upload/v1/clip" the last dot lies left of the last slash, so the result ends in
  // "clip.jpg". For "clip.mp4" the dot comes after the slash, and the next branch swaps the
  // extension, also giving "clip.jpg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    out += ".jpg";
  } else if (dot + 1 < out.size()) {
    out.replace(dot, std::string::npos, ".jpg");
  }
  return out;
}

// ---- Requests --------------------------------------------------------------

http::Headers ApiService::sessionHeaders() const {
  // Asks the session for its token on each request, so a token renewed in between is picked up.
  std::optional<std::string> token = session_ ? session_->getToken() : std::nullopt;
  return getHeaders(std::move(token));
}

async::Task<http::Response> ApiService::send(http::Request request) {
  http::Client client(*clock_);
  // Awaited here instead of handing the inner task back, because the client lives in this
  // coroutine's frame and must last until the reply is in.
  co_return co_await client.send(std::move(request));
}

// Takes `build` by value, so the closure lives as long as the coroutine. `failure` is kept as a
// bare pointer and should be a string literal, as it is in the calls here.
async::Task<std::optional<json>> ApiService::objectOn200(std::function<http::Request()> build, const char* failure) {
  try {
    // Built inside the try block, so an exception while preparing the request is logged like one
    // from sending it.
    http::Request request = build();
    http::Response reply = co_await send(std::move(request));
    // Another status falls through to nullopt without a log line; just exceptions are logged.
    if (reply.status() == 200) co_return reply.jsonObject();
  } catch (const std::exception& e) {
    logFailure(failure, e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<json>> ApiService::searchVideos(std::string query) {
  try {
    http::Request request("GET", http::Url(baseUrl_ + "/videos/search").query("q", query).str());
    // Called without a token, so the search goes out unauthenticated even when someone is signed
    // in.
    request.headers = getHeaders();
    http::Response reply = co_await send(std::move(request));
    // The results are a JSON list, which is why this does not go through objectOn200.
    if (reply.status() == 200) co_return reply.jsonList();
  } catch (const std::exception& e) {
    logFailure("Error searching videos: ", e);
  }
  co_return std::nullopt;
}

async::Task<json> ApiService::getNotificationStatus() {
  try {
    // Any status but 200 moves on to the second address. An exception, such as a lost connection,
    // leaves the loop at once and gives the default.
    for (const char* path : kNotificationStatusPaths) {
      http::Request request("GET", baseUrl_ + path);
      request.headers = sessionHeaders();
      http::Response reply = co_await send(std::move(request));
      if (reply.status() == 200) co_return reply.jsonObject();
    }
  } catch (const std::exception& e) {
    logFailure("Error getting notification status: ", e);
  }
  co_return defaultNotificationStatus();
}

async::Task<json> ApiService::fetchAuditLogs(std::optional<std::string> action, std::optional<std::string> actorEmail,
                                             std::optional<std::string> companyId, std::int64_t page) {
  std::optional<nlohmann::ordered_json> read =
      co_await fetchAuditPage(std::move(action), std::move(actorEmail), std::move(companyId), page);
  // The conversion to plain json sorts the keys by name; callers that need the server's order use
  // fetchAuditPage.
  if (read) co_return json(*read);
  co_return emptyAuditPage(page);
}

async::Task<std::optional<nlohmann::ordered_json>> ApiService::fetchAuditPage(std::optional<std::string> action,
                                                                              std::optional<std::string> actorEmail,
                                                                              std::optional<std::string> companyId,
                                                                              std::int64_t page) {
  try {
    http::Url url(baseUrl_ + "/api/audit-logs");
    url.query("page", std::to_string(page)).query("limit", std::to_string(kAuditPageSize));
    auditFilters(url, companyId, action, actorEmail);
    http::Request request("GET", url.str());
    request.headers = sessionHeaders();
    http::Response reply = co_await send(std::move(request));
    if (reply.status() == 200) {
      // In the server's key order: a record's details are shown in it.
      nlohmann::ordered_json read = reply.orderedJson();
      // Valid JSON of another kind, such as a list, is turned into an exception here, so the
      // handler below logs it and the caller gets nullopt.
      if (!read.is_object()) throw http::DecodeError("the reply is not a JSON object");
      co_return read;
    }
  } catch (const std::exception& e) {
    logFailure("Error fetching audit logs: ", e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<std::string>> ApiService::exportAuditLogs(std::optional<std::string> action,
                                                                    std::optional<std::string> actorEmail,
                                                                    std::optional<std::string> companyId) {
  try {
    http::Url url(baseUrl_ + "/api/audit-logs/export");
    url.query("format", "csv");
    auditFilters(url, companyId, action, actorEmail);
    http::Request request("GET", url.str());
    request.headers = sessionHeaders();
    http::Response reply = co_await send(std::move(request));
    // The CSV is handed on as text, without being parsed or checked.
    if (reply.status() == 200) co_return reply.text();
  } catch (const std::exception& e) {
    logFailure("Error exporting audit logs: ", e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<json>> ApiService::verifyAuditIntegrity(std::optional<std::string> companyId) {
  // This function is not a coroutine, so its parameters are gone once it returns, possibly before
  // the request is built. The closure therefore copies them; capturing by reference would leave it
  // dangling. `this` is captured as a pointer, so the service must outlive the task. The same
  // holds for the other objectOn200 calls below.
  return objectOn200(
      [=, this] {
        http::Url url(baseUrl_ + "/api/audit-logs/verify");
        queryWhenGiven(url, "companyId", companyId);
        http::Request request("GET", url.str());
        request.headers = sessionHeaders();
        return request;
      },
      "Error verifying audit integrity: ");
}

async::Task<std::optional<json>> ApiService::getTimeSeriesMetrics(std::string window) {
  return objectOn200(
      [=, this] {
        http::Request request("GET", http::Url(baseUrl_ + "/health/timeseries").query("window", window).str());
        request.headers = sessionHeaders();
        // Set per request: 5 seconds here, 4 for the incidents and 6 for the test alert. Calls
        // without such a line keep the request's own default.
        request.timeout = 5s;
        return request;
      },
      "Error fetching time-series metrics: ");
}

async::Task<json> ApiService::getRecentIncidents() {
  std::optional<json> incidents = co_await fetchRecentIncidents();
  // A failure becomes an empty list. Use fetchRecentIncidents where "no incidents" must differ
  // from "could not ask".
  co_return incidents ? std::move(*incidents) : json::array();
}

async::Task<std::optional<json>> ApiService::fetchRecentIncidents() {
  try {
    http::Request request("GET", baseUrl_ + "/health/incidents");
    request.headers = sessionHeaders();
    request.timeout = 4s;
    http::Response reply = co_await send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    json data = reply.jsonObject();
    auto incidents = data.find("incidents");
    // A reply without a list gives nullopt quietly, whereas a bad entry in the list throws below
    // and is logged.
    if (incidents == data.end() || !incidents->is_array()) co_return std::nullopt;
    // One entry of the wrong type rejects the whole list, so callers can rely on each entry being
    // an object.
    for (const json& incident : *incidents) {
      if (!incident.is_object()) throw std::runtime_error("an incident is not a JSON object");
    }
    co_return std::move(*incidents);
  } catch (const std::exception& e) {
    logFailure("Error fetching recent incidents: ", e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<json>> ApiService::triggerTestAlert(std::string severity) {
  return objectOn200(
      [=, this] {
        http::Request request("POST", baseUrl_ + "/health/test-alert");
        request.headers = sessionHeaders();
        request.timeout = 6s;
        // The ordered type keeps "severity" ahead of "component" in the body.
        nlohmann::ordered_json body;
        body["severity"] = severity;
        body["component"] = kTestAlertComponent;
        request.setJson(std::move(body));
        return request;
      },
      "Error triggering test alert: ");
}

async::Task<std::optional<json>> ApiService::triggerHealthDigest() {
  return objectOn200(
      [=, this] {
        // Sent without a body; the headers carry all there is to say.
        http::Request request("POST", baseUrl_ + "/health/digest");
        request.headers = sessionHeaders();
        return request;
      },
      "Error triggering health digest: ");
}

async::Task<std::optional<json>> ApiService::fetchConsumptionHistory(std::optional<std::string> companyId) {
  return objectOn200(
      [=, this] {
        http::Url url(baseUrl_ + "/api/admin/consumption-history");
        queryWhenGiven(url, "companyId", companyId);
        http::Request request("GET", url.str());
        request.headers = sessionHeaders();
        // The company goes out twice, in the query and in this header, under the same condition,
        // so the two cannot disagree.
        if (given(companyId)) request.addHeader("x-company-id", *companyId);
        return request;
      },
      "Error fetching consumption history: ");
}

async::Task<std::optional<json>> ApiService::fetchTenantMetrics(std::optional<std::string> companyId) {
  return objectOn200(
      [=, this] {
        // A copy, since the captured value is const inside the closure and may need replacing.
        std::optional<std::string> chosen = companyId;
        // A company given by the caller wins; otherwise the signed-in user's is taken when the
        // request is built. An empty companyId with a user of company "c7" asks for "c7". With
        // neither, both the query and the header are left out.
        if (!given(chosen) && session_ && session_->currentUser()) chosen = session_->currentUser()->companyId();
        http::Url url(baseUrl_ + "/api/admin/tenant-metrics");
        queryWhenGiven(url, "companyId", chosen);
        http::Request request("GET", url.str());
        request.headers = sessionHeaders();
        if (given(chosen)) request.addHeader("x-company-id", *chosen);
        return request;
      },
      "Error fetching tenant metrics: ");
}

}  // namespace quorlen::services
