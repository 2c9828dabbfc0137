#include "app/learning/spaced_repetition_provider.h"

namespace quorlen::app {

SpacedRepetitionProvider::SpacedRepetitionProvider(services::SpacedRepetitionService& service) : service_(service) {}

}  // namespace quorlen::app
