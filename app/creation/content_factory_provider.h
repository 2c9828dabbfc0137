#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ContentFactoryService;
}

namespace quorlen::app {

// Progress of AI content generation. Starts idle.
class ContentFactoryProvider : public ui::ChangeNotifier {
 public:
  explicit ContentFactoryProvider(services::ContentFactoryService& factory);

 private:
  services::ContentFactoryService& factory_;
};

}  // namespace quorlen::app
