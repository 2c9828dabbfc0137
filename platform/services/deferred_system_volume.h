#pragma once

#include <functional>
#include <memory>

#include "platform/services/system_volume.h"

namespace quorlen::services {

// The system volume made on first use, so the sound libraries are loaded
// with the first volume call, not at start-up. Changes the real one reports
// are passed on.
class DeferredSystemVolume final : public SystemVolume {
 public:
  // Makes the real volume; throws ServiceError when it cannot.
  using Factory = std::function<std::unique_ptr<SystemVolume>()>;

  // Without a factory: the ALSA volume of the device library.
  explicit DeferredSystemVolume(Factory create = {});
  ~DeferredSystemVolume() override;

  async::Task<double> getVolume() override;
  async::Task<void> setVolume(double volume) override;
  async::Task<bool> isMuted() override;
  async::Task<void> setMuted(bool muted) override;

 private:
  SystemVolume& real();

  Factory create_;
  std::unique_ptr<SystemVolume> real_;
  sigc::connection forwarding_;
};

}  // namespace quorlen::services
