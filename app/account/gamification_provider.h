#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class GamificationService;
}

namespace quorlen::app {

// Points, badges and rankings on screen. Starts empty and requests nothing
// until a screen asks.
class GamificationProvider : public ui::ChangeNotifier {
 public:
  explicit GamificationProvider(services::GamificationService& gamification);

 private:
  services::GamificationService& gamification_;
};

}  // namespace quorlen::app
