/*
 * Keeps a volume and mute pair in memory. Setters and simulated outside changes both end in
 * update(), which notifies listeners; the awaited calls check availability first.
 */
#include "platform/services/fake_system_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/services/service_unavailable.h"

namespace quorlen::services {

void FakeSystemVolume::requireAvailable() const {
  if (!available_) throw ServiceUnavailable("System volume", "no sound card");
}

void FakeSystemVolume::update(double volume, bool muted) {
  // Repeating the current values notifies nobody. The fields are stored before the signal, so
  // listeners that read them see the new state.
  if (volume == volume_ && muted == muted_) return;
  volume_ = volume;
  muted_ = muted;
  emitChanged(volume_, muted_);
}

void FakeSystemVolume::simulateExternalChange(double volume, bool muted) { update(volume, muted); }

async::Task<double> FakeSystemVolume::getVolume() {
  requireAvailable();
  co_return volume_;
}

async::Task<void> FakeSystemVolume::setVolume(double volume) {
  requireAvailable();
  // NaN would pass through std::clamp unchanged, while 1.7 becomes 1.0.
  if (std::isnan(volume)) throw ServiceError("System volume", "the volume is not a number");
  update(std::clamp(volume, 0.0, 1.0), muted_);
  co_return;
}

async::Task<bool> FakeSystemVolume::isMuted() {
  requireAvailable();
  co_return muted_;
}

async::Task<void> FakeSystemVolume::setMuted(bool muted) {
  requireAvailable();
  update(volume_, muted);
  co_return;
}

}  // namespace quorlen::services
