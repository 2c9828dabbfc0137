#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class SpacedRepetitionService;
}

namespace quorlen::app {

// The learner's spaced-repetition challenge. Starts with none; not asked for
// yet, so fetching leaves it so.
class SpacedRepetitionProvider : public ui::ChangeNotifier {
 public:
  explicit SpacedRepetitionProvider(services::SpacedRepetitionService& service);

  async::Task<void> fetchActiveChallenge();
  const std::optional<nlohmann::json>& activeChallenge() const { return activeChallenge_; }

 private:
  services::SpacedRepetitionService& service_;
  std::optional<nlohmann::json> activeChallenge_;
};

}  // namespace quorlen::app
