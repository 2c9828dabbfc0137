#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/async/clock.h"
#include "platform/async/task.h"
#include "platform/http/headers.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::services {

class AuthService;

// How the app module talks to its backend: the base URL, the common request
// headers, the URLs several services share, and the rewrites of media
// addresses for playback and posters. Holds no token and no tenant key:
// callers read them from AuthService at each call and pass them in.
//
// Its own requests (search, notification status, audit log, platform health,
// usage) never throw: a failure is logged and gives a neutral value. Each
// runs on a client of its own, closed when the reply is in.
class ApiService {
 public:
  // Fixes the base URL from the loaded ".env" ("API_BASE_URL"). `clock` runs
  // the time limits of the platform-health requests.
  explicit ApiService(async::Clock& clock = async::Clock::system());

  // The session hub whose signed-in user's token the requests below carry;
  // none (the default) counts as nobody signed in. The hub is built from this
  // service, so it is attached afterwards; it must outlive the requests.
  void setSession(const AuthService* session) { session_ = session; }

  const std::string& baseUrl() const { return baseUrl_; }

  // "Content-Type: application/json", then "Authorization: Bearer <token>"
  // when a token is given (even an empty one), then "x-api-key" when a tenant
  // key is given. The caller may append more.
  http::Headers getHeaders(std::optional<std::string> token = std::nullopt,
                           std::optional<std::string> apiKey = std::nullopt) const;

  // Identifiers are percent-encoded as one path segment, so an id can never
  // lead a bearer-token request to another endpoint.
  std::string meUrl() const;
  std::string videosUrl() const;
  std::string singleVideoUrl(std::string_view videoId) const;
  std::string followingVideosUrl() const;
  std::string userVideosUrl(std::string_view userId) const;
  std::string userProfileUrl(std::string_view userId) const;
  std::string userHistoryUrl(std::string_view userId) const;
  std::string commentsUrl() const;
  std::string likesUrl() const;
  std::string followUrl() const;
  std::string followStatusUrl(std::string_view userId) const;
  std::string reportVideoUrl() const;
  std::string reportsUrl() const;
  std::string trainingAnalyticsUrl() const;
  std::string notificationsUrl() const;
  std::string cloudinarySignatureUrl() const;
  std::string myTracksUrl() const;
  std::string trackDetailsUrl(std::string_view trackId) const;
  std::string joinTrackUrl(std::string_view trackId) const;
  std::string b2bTracksUrl() const;
  std::string trackProgressReportUrl(std::string_view trackId) const;
  std::string bulkUpdateEmployeesUrl() const;
  std::string batchDeleteVideosUrl() const;

  // The address to play: object-store emulator addresses are moved to the
  // configured backend host; media-service delivery addresses get automatic
  // format and quality.
  std::string getOptimizedVideoUrl(std::string_view url) const;
  // The poster image: the thumbnail when one is given and not empty, else a
  // still of the video (for media-service addresses, a 720-wide JPEG).
  std::string getThumbnailUrl(std::string_view videoUrl, std::optional<std::string> thumbnailUrl = std::nullopt) const;

  // ---- Requests ----------------------------------------------------------
  // Lists come back as JSON arrays, objects as JSON objects. The search is
  // public and sends no token; the others send the signed-in user's token
  // (none when nobody is signed in) and never the tenant key.

  // The list found (may be empty), or none when the search failed: a failure
  // must not look like a search without matches.
  async::Task<std::optional<nlohmann::json>> searchVideos(std::string query);
  // {"direct", "everyone", "any"}: all false on failure.
  async::Task<nlohmann::json> getNotificationStatus();
  // Filters are sent only when present and not empty. On failure, the empty
  // page: {"logs": [], "total": 0, "page": page, "totalPages": 1}.
  async::Task<nlohmann::json> fetchAuditLogs(std::optional<std::string> action, std::optional<std::string> actorEmail,
                                             std::optional<std::string> companyId, std::int64_t page);
  // The same read, but none on failure, so that a failed read is not shown as an empty trail.
  // Keeps the server's key order.
  async::Task<std::optional<nlohmann::ordered_json>> fetchAuditPage(std::optional<std::string> action,
                                                                    std::optional<std::string> actorEmail,
                                                                    std::optional<std::string> companyId,
                                                                    std::int64_t page);
  // The CSV text, or none.
  async::Task<std::optional<std::string>> exportAuditLogs(std::optional<std::string> action,
                                                          std::optional<std::string> actorEmail,
                                                          std::optional<std::string> companyId);
  async::Task<std::optional<nlohmann::json>> verifyAuditIntegrity(std::optional<std::string> companyId);
  // Limited to 5 seconds.
  async::Task<std::optional<nlohmann::json>> getTimeSeriesMetrics(std::string window);
  // The objects of the reply's "incidents" list; empty on failure. Limited to
  // 4 seconds.
  async::Task<nlohmann::json> getRecentIncidents();
  // As above, but none when the read failed, so that a failure is not "no
  // incidents".
  async::Task<std::optional<nlohmann::json>> fetchRecentIncidents();
  // Limited to 6 seconds.
  async::Task<std::optional<nlohmann::json>> triggerTestAlert(std::string severity);
  async::Task<std::optional<nlohmann::json>> triggerHealthDigest();
  // The company (when given and not empty) goes into the query and the
  // "x-company-id" header.
  async::Task<std::optional<nlohmann::json>> fetchConsumptionHistory(std::optional<std::string> companyId);
  // As above, but without a company the signed-in user's own is used.
  async::Task<std::optional<nlohmann::json>> fetchTenantMetrics(std::optional<std::string> companyId);

 private:
  // Common headers with the signed-in user's token, when there is one.
  http::Headers sessionHeaders() const;
  async::Task<http::Response> send(http::Request request);
  // The reply object of a 200, else none. Building the request and the
  // exchange fail alike: logged after `failure`, never thrown.
  async::Task<std::optional<nlohmann::json>> objectOn200(std::function<http::Request()> build, const char* failure);

  static std::string determineBaseUrl();
  static bool isEmulatorUrl(std::string_view url);
  static std::string rewriteEmulatorUrl(std::string url);

  std::string baseUrl_;
  async::Clock* clock_;
  const AuthService* session_ = nullptr;
};

}  // namespace quorlen::services
