#include "app/learning/spaced_repetition_provider.h"

namespace quorlen::app {

SpacedRepetitionProvider::SpacedRepetitionProvider(services::SpacedRepetitionService& service) : service_(service) {}

async::Task<void> SpacedRepetitionProvider::fetchActiveChallenge() { co_return; }

}  // namespace quorlen::app
