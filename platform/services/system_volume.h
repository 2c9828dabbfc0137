#pragma once

#include <sigc++/sigc++.h>

#include "platform/async/task.h"

namespace quorlen::services {

// The machine's output volume, 0.0–1.0. Calls throw ServiceUnavailable when
// there is no sound card or mixer (containers, CI), ServiceError for other
// failures.
class SystemVolume {
 public:
  virtual ~SystemVolume() = default;

  virtual async::Task<double> getVolume() = 0;
  // Clamped to 0.0–1.0; NaN is refused with a ServiceError.
  virtual async::Task<void> setVolume(double volume) = 0;
  // ServiceError when the control has no mute switch.
  virtual async::Task<bool> isMuted() = 0;
  virtual async::Task<void> setMuted(bool muted) = 0;

  // Called on the main loop when the volume or mute state changes, also by
  // other programs. Real implementations start listening after their first
  // successful call.
  sigc::connection onChanged(sigc::slot<void(double volume, bool muted)> slot) {
    return changed_.connect(std::move(slot));
  }

 protected:
  void emitChanged(double volume, bool muted) { changed_.emit(volume, muted); }

 private:
  sigc::signal<void(double, bool)> changed_;
};

}  // namespace quorlen::services
