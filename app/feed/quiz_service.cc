#include "app/feed/quiz_service.h"

namespace quorlen::services {

QuizService::QuizService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<QuizService::Fetched> QuizService::fetchQuiz(std::string videoId) {
  (void)videoId;
  co_return Fetched{};
}

async::Task<std::optional<nlohmann::json>> QuizService::submitQuiz(std::string videoId, nlohmann::json answers) {
  (void)videoId;
  (void)answers;
  co_return std::nullopt;
}

}  // namespace quorlen::services
