#include "app/creation/ai_moderation_provider.h"

namespace quorlen::app {

AiModerationProvider::AiModerationProvider(services::ContentFactoryService& factory) : factory_(factory) {}

}  // namespace quorlen::app
