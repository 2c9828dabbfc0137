/*
 * Builds the real volume through the factory on the first volume or mute call and forwards each
 * call to it.
 */
#include "platform/services/deferred_system_volume.h"

#include "platform/services/device_library.h"

namespace quorlen::services {
namespace {

std::unique_ptr<SystemVolume> volumeFromDeviceLibrary() {
  auto create =
      reinterpret_cast<SystemVolume* (*)()>(DeviceLibrary::symbol(DeviceLibrary::kNewSystemVolume, "System volume"));
  return std::unique_ptr<SystemVolume>(create());
}

}  // namespace

DeferredSystemVolume::DeferredSystemVolume(Factory create)
    : create_(create ? std::move(create) : Factory(volumeFromDeviceLibrary)) {}

// Cuts the forwarding before the members go, so the real volume cannot call into a half-destroyed
// object.
DeferredSystemVolume::~DeferredSystemVolume() { forwarding_.disconnect(); }

SystemVolume& DeferredSystemVolume::real() {
  if (!real_) {
    real_ = create_();
    // Connected once, together with the real volume. Adding a listener does not create it, so
    // listeners hear nothing before the first call.
    forwarding_ = real_->onChanged([this](double volume, bool muted) { emitChanged(volume, muted); });
  }
  return *real_;
}

async::Task<double> DeferredSystemVolume::getVolume() { co_return co_await real().getVolume(); }

async::Task<void> DeferredSystemVolume::setVolume(double volume) { co_await real().setVolume(volume); }

async::Task<bool> DeferredSystemVolume::isMuted() { co_return co_await real().isMuted(); }

async::Task<void> DeferredSystemVolume::setMuted(bool muted) { co_await real().setMuted(muted); }

}  // namespace quorlen::services
