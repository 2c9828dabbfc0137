#include "app/account/gamification_provider.h"

namespace quorlen::app {

GamificationProvider::GamificationProvider(services::GamificationService& gamification) : gamification_(gamification) {}

}  // namespace quorlen::app
