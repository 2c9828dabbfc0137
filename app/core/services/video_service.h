#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"
#include "platform/async/task.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::services {

class ApiService;
class AuthService;

// The backend client of the video domain: the learner's history and video
// lists, one video, the watch history of a played video, and the
// administration of videos, their quizzes, translations, details and access.
//
// Keeps no state: the user, token and tenant key are read from the session
// hub at each call. Most operations give a neutral value without a request
// when nobody is signed in (getVideoById, uploadVideo and
// checkTitleAvailability always ask, without a token then). Lists come back
// as JSON arrays and records as JSON objects, decoded by the caller.
//
// Operations that take an `http::Client*` use it when given (the caller keeps
// it alive until the task ends), else a client of their own for the one
// request; every other operation always uses its own. No call has a time
// limit. Both services must outlive the tasks returned here.
class VideoService {
 public:
  VideoService(AuthService& auth, ApiService& api);
  VideoService(const VideoService&) = delete;
  VideoService& operator=(const VideoService&) = delete;

  // ---- Learner side ------------------------------------------------------
  // Empty on failure.
  async::Task<nlohmann::json> getUserHistory(std::string userId, http::Client* client = nullptr);
  async::Task<nlohmann::json> getCompanyVideos(http::Client* client = nullptr);
  async::Task<nlohmann::json> getAssignedVideos(http::Client* client = nullptr);
  // The same three reads for callers that must tell a failure from an empty
  // list: none when the read failed (another status than 200, no reply, a
  // reply that is not a list). Signed out, an empty list without a request.
  async::Task<std::optional<nlohmann::json>> readUserHistory(std::string userId, http::Client* client = nullptr);
  async::Task<std::optional<nlohmann::json>> readCompanyVideos(http::Client* client = nullptr);
  async::Task<std::optional<nlohmann::json>> readAssignedVideos(http::Client* client = nullptr);
  // None on failure.
  async::Task<std::optional<nlohmann::json>> getVideoById(std::string videoId);
  // The reply object (the player reads "reward" and "newCertificate"), or
  // none. A request that got no reply at all (no connection, time-out) throws
  // http::Error, so that the caller can keep the record for later.
  async::Task<std::optional<nlohmann::json>> registerHistory(std::optional<std::string> companyId,
                                                             std::string deviceType,
                                                             std::vector<std::string> metadataTags, bool quizPassed,
                                                             std::string videoId, double completionRate,
                                                             double watchDuration);

  // ---- Administration side -----------------------------------------------
  // True when saved. A refusal throws with the backend's "error" text (or a
  // fixed one); a request without reply, or an unreadable refusal, throws the
  // error from underneath.
  async::Task<bool> uploadVideo(std::string publicId, std::optional<std::string> shoppableLink,
                                std::vector<std::string> tags, std::optional<std::string> thumbnailUrl,
                                std::string title, std::string url);
  // False only for the backend's answer that the title is taken (a 200). True
  // also when the check cannot be made (no reply, or a server failure, 5xx),
  // so a failed check never blocks publishing; any other refusal throws a
  // text that says the check could not be made.
  async::Task<bool> checkTitleAvailability(std::string title);
  // The reply object, or none when signed out. Every failure is logged and
  // thrown, a refusal with the backend's "error" text (or a fixed one).
  async::Task<std::optional<nlohmann::json>> commitBatchUpload(std::string batchId,
                                                               std::optional<std::string> defaultDepartment,
                                                               std::vector<std::string> defaultTags, bool isVisible,
                                                               std::vector<nlohmann::ordered_json> videos);

  async::Task<std::optional<nlohmann::json>> getQuizAdmin(std::string videoId);
  // The same read for the quiz editor, which must tell a video without a
  // stored quiz (404) from a read that failed (signed out, no reply, any
  // other status, a 200 body that is not an object).
  struct StoredQuiz {
    enum class State { Found, Absent, Failed };
    State state = State::Failed;
    nlohmann::json quiz;
  };
  async::Task<StoredQuiz> readQuizAdmin(std::string videoId);
  // These three give none on success, else the text to show.
  async::Task<std::optional<std::string>> updateQuiz(std::string videoId,
                                                     std::vector<nlohmann::ordered_json> questions);
  async::Task<std::optional<std::string>> deleteQuiz(std::string videoId);
  async::Task<std::optional<nlohmann::json>> generateQuiz(std::string videoId);
  async::Task<std::optional<nlohmann::json>> translateVideo(std::string videoId, std::string targetLang);
  // "DUPLICATE_TITLE" when another video has the title.
  async::Task<std::optional<std::string>> updateVideoDetails(std::string videoId, std::string title,
                                                             std::vector<std::string> tags);
  // Targeting lists are sent only when given; the due date, prerequisite and
  // comment flag always (null when not given).
  async::Task<std::optional<std::string>> updateVideoAccess(
      std::string videoId, std::vector<std::string> restrictedUsers, std::optional<app::DateTime> dueDate,
      bool isVisible, std::optional<bool> allowComments = std::nullopt,
      std::optional<std::string> prerequisiteVideoId = std::nullopt,
      std::optional<std::vector<std::string>> targetedDepartments = std::nullopt,
      std::optional<std::vector<std::string>> targetedRegions = std::nullopt);
  // True only for 200.
  async::Task<bool> deleteVideo(std::string videoId, http::Client* client = nullptr);
  // False without a request for an empty list.
  async::Task<bool> deleteBatchVideos(std::vector<std::string> videoIds, http::Client* client = nullptr);

 private:
  // "Content-Type", then the token when the signed-in user has one, then the
  // tenant key when asked for and there is one.
  http::Headers headers(bool withTenantKey) const;
  // Sends on `client`, or on a client made for this request.
  static async::Task<http::Response> send(http::Request request, http::Client* client);
  // None when the read failed.
  async::Task<std::optional<nlohmann::json>> fetchList(std::string url, bool withTenantKey, const char* failure,
                                                       http::Client* client);
  std::string assignedVideosUrl() const;
  // The text answer of the updates: none for 200, else the reply's "error"
  // or `refused`; "Erro de conexão." when the request or its reply fails.
  async::Task<std::optional<std::string>> sendUpdate(http::Request request, const char* refused, const char* failure);
  async::Task<std::optional<nlohmann::json>> fetchObject(http::Request request, const char* failure);

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
