#include "app/account/gamification_provider.h"

namespace quorlen::app {

GamificationProvider::GamificationProvider(services::GamificationService& gamification) : gamification_(gamification) {}

async::Task<void> GamificationProvider::fetchBadges() { co_return; }

}  // namespace quorlen::app
