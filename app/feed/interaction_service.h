#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of likes, comments, follows and reports. Built once by the
// service locator; makes no request until asked.
//
// Keeps no state and does not check whether anybody is signed in: requests
// carry the signed-in user's token when there is one (never the tenant key).
// No operation throws; failures are logged ("Error ...") and give the neutral
// value. Each request runs on a client of its own without a time limit. Both
// services must outlive the tasks returned here.
class InteractionService {
 public:
  // The comments of a video, or a read that failed: a failure must not look
  // like a video nobody has commented on.
  struct Comments {
    bool failed = true;
    nlohmann::json list = nlohmann::json::array();  // objects, in reply order
  };
  // A reply whose status the caller judges (a comment is posted on 201, a
  // 403 means comments are off; a report is taken on 201).
  struct Answer {
    int statusCode = 0;
    std::string body;  // the reply's text
  };

  InteractionService(AuthService& auth, ApiService& api);
  InteractionService(const InteractionService&) = delete;
  InteractionService& operator=(const InteractionService&) = delete;

  // The reply object of a 200 ("likes", "isLiked"), else none.
  async::Task<std::optional<nlohmann::json>> likeVideo(std::string videoId);
  // Public: sent without any header, also while someone is signed in.
  async::Task<Comments> fetchComments(std::string videoId);
  // None only when no readable reply came back.
  async::Task<std::optional<Answer>> postComment(std::string videoId, std::string text);
  // The reply object of a 200 or 201 ("following"), else none.
  async::Task<std::optional<nlohmann::json>> toggleFollow(std::string userId);
  // The reply object of a 200 ("following"), else none.
  async::Task<std::optional<nlohmann::json>> checkFollowStatus(std::string userId);
  async::Task<std::optional<Answer>> reportVideo(std::string videoId, std::string reason);

 private:
  // A request with the common headers and the token, when there is one.
  http::Request request(std::string method, std::string url) const;
  // The reply object of a 200 (or a 201 when `createdCounts`), else none;
  // failures are logged after `failure`.
  static async::Task<std::optional<nlohmann::json>> objectReply(http::Request request, bool createdCounts,
                                                                const char* failure);
  static async::Task<std::optional<Answer>> answerReply(http::Request request, const char* failure);

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
