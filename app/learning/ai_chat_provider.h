#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class AiChatService;
}

namespace quorlen::app {

// The AI tutor conversation. Starts with no messages and no sessions.
class AiChatProvider : public ui::ChangeNotifier {
 public:
  explicit AiChatProvider(services::AiChatService& chat);

 private:
  services::AiChatService& chat_;
};

}  // namespace quorlen::app
