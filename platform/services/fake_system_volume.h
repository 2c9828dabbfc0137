#pragma once

#include "platform/services/system_volume.h"

namespace quorlen::services {

// In-memory volume. setAvailable(false) makes every call throw
// ServiceUnavailable like a machine without a sound card; changes (from the
// app or from simulateExternalChange) reach the listeners.
class FakeSystemVolume final : public SystemVolume {
 public:
  explicit FakeSystemVolume(double volume = 0.5, bool muted = false) : volume_(volume), muted_(muted) {}

  void setAvailable(bool available) { available_ = available; }
  void simulateExternalChange(double volume, bool muted);
  double volume() const { return volume_; }
  bool muted() const { return muted_; }

  async::Task<double> getVolume() override;
  async::Task<void> setVolume(double volume) override;
  async::Task<bool> isMuted() override;
  async::Task<void> setMuted(bool muted) override;

 private:
  void requireAvailable() const;
  void update(double volume, bool muted);

  double volume_;
  bool muted_;
  bool available_ = true;
};

}  // namespace quorlen::services
