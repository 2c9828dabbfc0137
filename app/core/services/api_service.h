#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/headers.h"

namespace quorlen::services {

// How the app module talks to its backend: the base URL, the common request
// headers, the URLs several services share, and the rewrites of media
// addresses for playback and posters. Holds no token and no tenant key:
// callers read them from AuthService at each call and pass them in.
class ApiService {
 public:
  // Fixes the base URL from the loaded ".env" ("API_BASE_URL").
  ApiService();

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

 private:
  static std::string determineBaseUrl();
  static bool isEmulatorUrl(std::string_view url);
  static std::string rewriteEmulatorUrl(std::string url);

  std::string baseUrl_;
};

}  // namespace quorlen::services
