/*
 * Sends likes, comments, follows and reports to the backend, one HTTP client per request. Calls
 * that need the signed-in user build theirs with request(); reading comments does without. The
 * replies take two routes: objectReply() keeps only a successful JSON object, while answerReply()
 * passes on status and body for the caller to judge. An exception while sending or reading is
 * logged and becomes an empty result, or a failed one for comments.
 */
#include "app/feed/interaction_service.h"

#include <exception>
#include <string>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

void logInteractionFailure(const char* failure, const std::exception& e) {
  log::error(std::string(failure) + e.what());
}

// The client is a local of this coroutine, so it lives until the reply has arrived.
async::Task<http::Response> sendAlone(http::Request request) {
  http::Client client;
  co_return co_await client.send(std::move(request));
}

}  // namespace

InteractionService::InteractionService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

// Asks for the token each time, so a request carries the one current when it is built.
http::Request InteractionService::request(std::string method, std::string url) const {
  http::Request request(std::move(method), std::move(url));
  request.headers = api_.getHeaders(auth_.getToken());
  return request;
}

// No value means either an exception or another status; only the exception is logged. With
// createdCounts a 201 is read like a 200, without it a 201 gives nothing. `failure` is kept as a
// bare pointer across the wait, so pass a string literal.
async::Task<std::optional<json>> InteractionService::objectReply(http::Request request, bool createdCounts,
                                                                 const char* failure) {
  try {
    http::Response reply = co_await sendAlone(std::move(request));
    if (reply.status() == 200 || (createdCounts && reply.status() == 201)) co_return reply.jsonObject();
  } catch (const std::exception& e) {
    logInteractionFailure(failure, e);
  }
  co_return std::nullopt;
}

// Any status comes back as an answer, a 403 with its body for instance; no value means that no
// reply could be read.
async::Task<std::optional<InteractionService::Answer>> InteractionService::answerReply(http::Request request,
                                                                                       const char* failure) {
  try {
    http::Response reply = co_await sendAlone(std::move(request));
    Answer answer;
    answer.statusCode = reply.status();
    answer.body = reply.text();
    co_return answer;
  } catch (const std::exception& e) {
    logInteractionFailure(failure, e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<json>> InteractionService::likeVideo(std::string videoId) {
  http::Request like = request("POST", api_.likesUrl());
  ordered_json body;
  body["videoId"] = videoId;
  like.setJson(std::move(body));
  co_return co_await objectReply(std::move(like), false, "Error liking video: ");
}

async::Task<InteractionService::Comments> InteractionService::fetchComments(std::string videoId) {
  Comments comments;
  try {
    // No header at all: the list is public.
    http::Request read("GET", http::Url(api_.commentsUrl()).query("videoId", videoId).str());
    http::Response reply = co_await sendAlone(std::move(read));
    if (reply.status() == 200) {
      // The list is read before the flag is cleared: if jsonList() throws, the result is not
      // marked as good.
      comments.list = reply.jsonList();
      comments.failed = false;
    }
  } catch (const std::exception& e) {
    logInteractionFailure("Error fetching comments: ", e);
    // Back to the defaults, so nothing half read leaves with the failure.
    comments = Comments{};
  }
  co_return comments;
}

// Returns the status and body of a refusal too, so the caller can tell it from a lost connection.
async::Task<std::optional<InteractionService::Answer>> InteractionService::postComment(std::string videoId,
                                                                                       std::string text) {
  http::Request post = request("POST", api_.commentsUrl());
  ordered_json body;
  body["videoId"] = videoId;
  body["text"] = text;
  post.setJson(std::move(body));
  co_return co_await answerReply(std::move(post), "Error posting comment: ");
}

// The user goes into the path and there is no body. This is the one call here that takes a 201 as
// success.
async::Task<std::optional<json>> InteractionService::toggleFollow(std::string userId) {
  http::Request follow = request("POST", http::Url(api_.followUrl()).segment(userId).str());
  co_return co_await objectReply(std::move(follow), true, "Error toggling follow: ");
}

async::Task<std::optional<json>> InteractionService::checkFollowStatus(std::string userId) {
  http::Request status = request("GET", api_.followStatusUrl(userId));
  co_return co_await objectReply(std::move(status), false, "Error checking follow status: ");
}

// Works like postComment(): a refused report still returns its status and body.
async::Task<std::optional<InteractionService::Answer>> InteractionService::reportVideo(std::string videoId,
                                                                                       std::string reason) {
  http::Request report = request("POST", api_.reportVideoUrl());
  ordered_json body;
  body["videoId"] = videoId;
  body["reason"] = reason;
  report.setJson(std::move(body));
  co_return co_await answerReply(std::move(report), "Error reporting video: ");
}

}  // namespace quorlen::services
