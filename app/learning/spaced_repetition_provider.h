#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class SpacedRepetitionService;
}

namespace quorlen::app {

// The learner's spaced-repetition challenge. Starts with none and requests
// nothing.
class SpacedRepetitionProvider : public ui::ChangeNotifier {
 public:
  explicit SpacedRepetitionProvider(services::SpacedRepetitionService& service);

 private:
  services::SpacedRepetitionService& service_;
};

}  // namespace quorlen::app
