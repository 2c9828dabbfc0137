#include "app/learning/ai_chat_service.h"

namespace quorlen::services {

AiChatService::AiChatService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

}  // namespace quorlen::services
