#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the quizzes shown at the end of a video. Built once by
// the service locator; makes no request until asked.
class QuizService {
 public:
  QuizService(AuthService& auth, ApiService& api);
  QuizService(const QuizService&) = delete;
  QuizService& operator=(const QuizService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
