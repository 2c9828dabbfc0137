#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/services/system_volume.h"

namespace quorlen::services {

// The "Master" control (else "PCM") of an ALSA card's simple mixer, opened on
// first use and again after the card went away. ALSA calls can block (the
// "default" device may go through a sound server), so they run on a GIO
// worker thread, one at a time; results come back on the main loop. Mixer
// events are watched on the main loop once a call has succeeded.
class AlsaSystemVolume final : public SystemVolume {
 public:
  explicit AlsaSystemVolume(std::string card = "default");
  ~AlsaSystemVolume() override;

  async::Task<double> getVolume() override;
  async::Task<void> setVolume(double volume) override;
  async::Task<bool> isMuted() override;
  async::Task<void> setMuted(bool muted) override;

 private:
  struct Mixer;
  void startWatching();
  async::Task<void> watch();

  std::shared_ptr<Mixer> mixer_;
  bool watching_ = false;
  std::optional<std::pair<double, bool>> lastState_;
  async::LifetimeToken lifetime_;
  async::TaskScope scope_;
};

}  // namespace quorlen::services
