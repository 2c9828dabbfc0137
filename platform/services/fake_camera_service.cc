/*
 * Serves a scripted camera list and counts each open, failed ones included.
 */
#include "platform/services/fake_camera_service.h"

#include "platform/services/service_error.h"

namespace quorlen::services {

void FakeCameraService::addCamera(CameraDescription camera, std::shared_ptr<FakeCameraController> controller) {
  cameras_.push_back(std::move(camera));
  // One controller serves all cameras, so the last one added replaces the earlier.
  controller_ = std::move(controller);
}

async::Task<std::vector<CameraDescription>> FakeCameraService::availableCameras() { co_return cameras_; }

async::Task<std::shared_ptr<CameraController>> FakeCameraService::open(CameraDescription camera) {
  ++opens_;
  // The reason is not cleared, so every later open fails too.
  if (openFailure_) throw ServiceError("Camera", *openFailure_);
  if (!controller_) throw ServiceError("Camera", "no camera " + camera.device);
  co_return controller_;
}

}  // namespace quorlen::services
