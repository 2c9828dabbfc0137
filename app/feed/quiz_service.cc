#include "app/feed/quiz_service.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using nlohmann::json;

// A quiz without questions cannot be taken: the video counts as having none.
bool hasQuestions(const json& quiz) {
  auto questions = quiz.find("questions");
  if (questions == quiz.end() || questions->is_null()) return false;
  if (!questions->is_array()) throw std::runtime_error("\"questions\" is not a list");
  return !questions->empty();
}

}  // namespace

QuizService::QuizService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<QuizService::Fetched> QuizService::fetchQuiz(std::string videoId) {
  Fetched fetched;
  try {
    http::Request request("GET", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).str());
    request.headers = api_.getHeaders(auth_.getToken());
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() == 404) {
      fetched.outcome = Fetched::Outcome::NoQuiz;
      co_return fetched;
    }
    if (reply.status() != 200) {
      log::error("Failed to fetch quiz for " + videoId + ": " + std::to_string(reply.status()));
      co_return fetched;
    }
    json quiz = reply.jsonObject();
    if (hasQuestions(quiz)) {
      fetched.outcome = Fetched::Outcome::Quiz;
      fetched.quiz = std::move(quiz);
    } else {
      fetched.outcome = Fetched::Outcome::NoQuiz;
    }
  } catch (const std::exception& e) {
    log::error(std::string("Error fetching quiz: ") + e.what());
    fetched = Fetched{};
  }
  co_return fetched;
}

async::Task<std::optional<json>> QuizService::submitQuiz(std::string videoId, json answers) {
  try {
    http::Request request("POST", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).path("/submit").str());
    request.headers = api_.getHeaders(auth_.getToken());
    nlohmann::ordered_json body;
    body["answers"] = nlohmann::ordered_json(answers);
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // A refusal the backend explains is the caller's to read.
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error(std::string("Error submitting quiz: ") + e.what());
  }
  co_return std::nullopt;
}

}  // namespace quorlen::services
