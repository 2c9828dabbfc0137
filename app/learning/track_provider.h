#pragma once

#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class TrackService;
}

namespace quorlen::app {

// The learner's tracks. Starts with empty lists and requests nothing until a
// screen asks.
class TrackProvider : public ui::ChangeNotifier {
 public:
  explicit TrackProvider(services::TrackService& tracks);

  // Reloads the tracks assigned to the signed-in learner.
  async::Task<void> fetchMyTracks();

 private:
  services::TrackService& tracks_;
};

}  // namespace quorlen::app
