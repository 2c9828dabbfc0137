#include "app/feed/quiz_service.h"

namespace quorlen::services {

QuizService::QuizService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
