/*
 * Holds the learner's current challenge between two service calls, one that reads it and one that
 * answers it. Both are coroutines that note the lifetime token and the generation before they
 * suspend and compare them on resuming, so a result reaches the shared fields only in the session
 * that asked for it. The session listener set up in the constructor raises the generation.
 */
#include "app/learning/spaced_repetition_provider.h"

#include <exception>

#include "app/core/services/auth_service.h"
#include "app/learning/spaced_repetition_service.h"
#include "platform/log/log.h"

namespace quorlen::app {

SpacedRepetitionProvider::SpacedRepetitionProvider(services::SpacedRepetitionService& service)
    : service_(service), sessionListener_(service.auth().sessionChanges().addListener([this] { reset(); })) {}

void SpacedRepetitionProvider::setLoading(bool loading) {
  isLoading_ = loading;
  notifyListeners();
}

void SpacedRepetitionProvider::reset() {
  // Calls still waiting see the new number and return without lowering the loading flag, so it is
  // lowered here.
  ++generation_;
  activeChallenge_.reset();
  isLoading_ = false;
  notifyListeners();
}

async::Task<void> SpacedRepetitionProvider::fetchActiveChallenge() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  setLoading(true);
  try {
    services::SpacedRepetitionService::ActiveChallenge read = co_await service_.getActiveChallenge();
    // The token comes first: `generation_` is a member and may be read only while the provider
    // exists.
    if (!alive.alive() || generation != generation_) co_return;
    if (!read.failed) activeChallenge_ = std::move(read.challenge);
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != generation_) co_return;
    log::error(std::string("SpacedRepetitionProvider fetchActiveChallenge error: ") + e.what());
  }
  setLoading(false);
}

async::Task<std::optional<nlohmann::json>> SpacedRepetitionProvider::answerChallenge(std::int64_t selectedOptionIndex) {
  if (!activeChallenge_) co_return std::nullopt;
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  // Copied before setLoading() notifies, since a listener may clear the challenge.
  std::string scheduleId = activeChallenge_->scheduleId();
  setLoading(true);
  std::optional<nlohmann::json> reply;
  try {
    reply = co_await service_.submitAnswer(std::move(scheduleId), selectedOptionIndex);
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != generation_) co_return std::nullopt;
    log::error(std::string("SpacedRepetitionProvider answerChallenge error: ") + e.what());
  }
  if (!alive.alive() || generation != generation_) co_return std::nullopt;
  setLoading(false);
  co_return reply;
}

void SpacedRepetitionProvider::clearActiveChallenge() {
  activeChallenge_.reset();
  notifyListeners();
}

}  // namespace quorlen::app
