#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/models/spaced_repetition_challenge.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class SpacedRepetitionService;
}

namespace quorlen::app {

// The learner's active spaced-repetition challenge, shared by every screen.
// Starts with none and requests nothing until a screen asks.
//
// A failed read keeps the challenge held before; only a reply that there is
// none empties it. Answering leaves the challenge held: the challenge page
// clears it when it closes after an answer. A change of user or tenant drops
// the challenge at once, and replies of calls started before it are ignored.
// Overlapping calls each set and clear the loading flag.
class SpacedRepetitionProvider : public ui::ChangeNotifier {
 public:
  explicit SpacedRepetitionProvider(services::SpacedRepetitionService& service);

  async::Task<void> fetchActiveChallenge();
  // The reply object, or none: no challenge held (at once, without a request
  // or a notification), a failed answer, or a session changed meanwhile.
  async::Task<std::optional<nlohmann::json>> answerChallenge(std::int64_t selectedOptionIndex);
  void clearActiveChallenge();

  const std::optional<SpacedRepetitionChallenge>& activeChallenge() const { return activeChallenge_; }
  bool isLoading() const { return isLoading_; }

 private:
  void setLoading(bool loading);
  void reset();

  services::SpacedRepetitionService& service_;
  std::optional<SpacedRepetitionChallenge> activeChallenge_;
  bool isLoading_ = false;
  // Bumped on every change of user or tenant; a call that sees another value
  // after its await belongs to the former session.
  std::uint64_t generation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
