#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ContentFactoryService;
}

namespace quorlen::app {

// Drafts waiting for moderation. Starts with an empty list.
class AiModerationProvider : public ui::ChangeNotifier {
 public:
  explicit AiModerationProvider(services::ContentFactoryService& factory);

 private:
  services::ContentFactoryService& factory_;
};

}  // namespace quorlen::app
