#include "app/learning/my_learning_hub_screen.h"

namespace quorlen::app {

MyLearningHubScreen::MyLearningHubScreen(AppConfig config, int initialTab)
    : PlaceholderScreen("MyLearningHubScreen"), config_(std::move(config)), initialTab_(initialTab) {}

}  // namespace quorlen::app
