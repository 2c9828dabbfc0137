/*
 * Stands in for the real camera service and builds it through the factory on the first listing or
 * open. When the factory throws, listing gives an empty list, while open() lets the exception
 * reach its caller.
 */
#include "platform/services/deferred_camera_service.h"

#include "platform/log/log.h"
#include "platform/services/device_library.h"

namespace quorlen::services {
namespace {

// The library's function returns an object made with new; the unique_ptr takes ownership of it.
std::unique_ptr<CameraService> cameraFromDeviceLibrary() {
  auto create =
      reinterpret_cast<CameraService* (*)()>(DeviceLibrary::symbol(DeviceLibrary::kNewCameraService, "Camera"));
  return std::unique_ptr<CameraService>(create());
}

}  // namespace

DeferredCameraService::DeferredCameraService(Factory create)
    : create_(create ? std::move(create) : Factory(cameraFromDeviceLibrary)) {}

DeferredCameraService::~DeferredCameraService() = default;

CameraService& DeferredCameraService::real() {
  // If create_ throws, real_ stays empty and the next call tries again.
  if (!real_) real_ = create_();
  return *real_;
}

async::Task<std::vector<CameraDescription>> DeferredCameraService::availableCameras() {
  CameraService* service = nullptr;
  try {
    service = &real();
  } catch (const std::exception& e) {
    // Like a listing that fails: no camera.
    log::warning(std::string("Cameras could not be listed: ") + e.what());
    co_return std::vector<CameraDescription>{};
  }
  // Outside the try, so an error from the real listing itself still reaches the caller.
  co_return co_await service->availableCameras();
}

async::Task<std::shared_ptr<CameraController>> DeferredCameraService::open(CameraDescription camera) {
  co_return co_await real().open(std::move(camera));
}

}  // namespace quorlen::services
