#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the quizzes shown at the end of a video. Built once by
// the service locator; makes no request until asked.
class QuizService {
 public:
  // A quiz, no quiz at all (404 or no questions), or a read that failed: a
  // failure must never pass for "no quiz", which would complete the training.
  struct Fetched {
    enum class Outcome { Quiz, NoQuiz, Failed };
    Outcome outcome = Outcome::Failed;
    nlohmann::json quiz;  // the object, when outcome is Quiz
  };

  QuizService(AuthService& auth, ApiService& api);
  QuizService(const QuizService&) = delete;
  QuizService& operator=(const QuizService&) = delete;

  async::Task<Fetched> fetchQuiz(std::string videoId);
  // The decoded reply object whatever its status; none when the reply is not
  // a JSON object or nothing came back. `answers` holds one entry a question.
  async::Task<std::optional<nlohmann::json>> submitQuiz(std::string videoId, nlohmann::json answers);

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
