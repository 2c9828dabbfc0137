/*
 * Reads a video's quiz from the backend and posts the answers to it, as coroutines over the HTTP
 * client. Both calls build on the same per-video address and take their headers from the token
 * held at the time of the call. Neither lets a standard exception out: it is logged, and the
 * caller sees a failed outcome or an empty optional instead.
 */
#include "app/feed/quiz_service.h"

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

std::string quizUrl(const ApiService& api, const std::string& videoId) {
  return api.baseUrl() + "/api/b2b/quiz/" + http::Url::encodeSegment(videoId);
}

http::Headers quizHeaders(const ApiService& api, const AuthService& auth) { return api.getHeaders(auth.getToken()); }

}  // namespace

QuizService::QuizService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

// The id is taken by value so that it lives in the coroutine's own frame across the wait.
async::Task<QuizService::Fetched> QuizService::fetchQuiz(std::string videoId) {
  Fetched fetched;
  try {
    http::Request request("GET", quizUrl(api_, videoId));
    request.headers = quizHeaders(api_, auth_);
    http::Client client;
    async::Task<http::Response> sending = client.send(std::move(request));
    http::Response reply = co_await sending;
    // The outcome starts as Failed and only a 404 or a 200 changes it, so a 500, or a body that
    // throws while being decoded, is logged and still returned as Failed.
    if (reply.status() == 404) {
      fetched.outcome = Fetched::Outcome::NoQuiz;
    } else if (reply.status() == 200) {
      nlohmann::json quiz = reply.jsonObject();
      const auto questions = quiz.find("questions");
      if (questions == quiz.end() || !questions->is_array() || questions->empty()) {
        fetched.outcome = Fetched::Outcome::NoQuiz;
      } else {
        fetched.outcome = Fetched::Outcome::Quiz;
        // Moved last, because `questions` points into this object.
        fetched.quiz = std::move(quiz);
      }
    } else {
      log::error("Error fetching quiz: status " + std::to_string(reply.status()));
    }
  } catch (const std::exception& e) {
    log::error(std::string("Error fetching quiz: ") + e.what());
  }
  co_return fetched;
}

async::Task<std::optional<nlohmann::json>> QuizService::submitQuiz(std::string videoId, nlohmann::json answers) {
  try {
    http::Request request("POST", quizUrl(api_, videoId) + "/submit");
    request.headers = quizHeaders(api_, auth_);
    nlohmann::ordered_json body;
    body["answers"] = answers;
    request.setJson(std::move(body));
    http::Client client;
    async::Task<http::Response> sending = client.send(std::move(request));
    http::Response reply = co_await sending;
    nlohmann::json decoded = reply.jsonObject();
    co_return decoded;
  } catch (const std::exception& e) {
    log::error(std::string("Error submitting quiz: ") + e.what());
  }
  co_return std::nullopt;
}

}  // namespace quorlen::services
