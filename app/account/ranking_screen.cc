#include "app/account/ranking_screen.h"

namespace quorlen::app {

RankingScreen::RankingScreen() : PlaceholderScreen("RankingScreen") {}

}  // namespace quorlen::app
