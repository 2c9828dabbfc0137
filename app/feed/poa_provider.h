#pragma once

#include <memory>

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class PoaService;
class QuizService;
}  // namespace quorlen::services

namespace quorlen::app {

// Proof of attention for the whole run: the checkpoints of the video playing,
// the pause at each one and the reports. Starts with no video.
class PoaProvider : public ui::ChangeNotifier {
 public:
  // Takes the quiz service from the service locator.
  explicit PoaProvider(services::PoaService& poa);

 private:
  services::PoaService& poa_;
  std::shared_ptr<services::QuizService> quiz_;
};

}  // namespace quorlen::app
