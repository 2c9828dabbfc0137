#pragma once

#include <memory>

#include "app/core/models/video_model.h"
#include "platform/async/task.h"
#include "platform/media/media_player.h"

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

  // Virtual so that tests can watch how a player page drives it.
  // The video whose page became the active one.
  virtual async::Task<void> initializeVideoPoa(VideoModel video);
  // The media duration, once known.
  virtual async::Task<void> generateCheckpoints(double durationSeconds);
  // Every position of the active page's player.
  virtual void checkPosition(std::shared_ptr<media::MediaPlayer> player, double positionSeconds);
  // Sends the certification with the figures of the moment.
  virtual async::Task<void> verifyCompletionAndCertify();

 private:
  services::PoaService& poa_;
  std::shared_ptr<services::QuizService> quiz_;
};

}  // namespace quorlen::app
