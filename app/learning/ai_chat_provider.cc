#include "app/learning/ai_chat_provider.h"

namespace quorlen::app {

AiChatProvider::AiChatProvider(services::AiChatService& chat) : chat_(chat) {}

}  // namespace quorlen::app
