#pragma once

#include <functional>
#include <memory>

#include "platform/services/camera_service.h"

namespace quorlen::services {

// A camera service made on first use, so the camera's libraries are loaded
// when a page first asks for a camera, not at start-up.
class DeferredCameraService final : public CameraService {
 public:
  // Makes the real service; throws ServiceError when it cannot.
  using Factory = std::function<std::unique_ptr<CameraService>()>;

  // Without a factory: the GStreamer service of the device library.
  explicit DeferredCameraService(Factory create = {});
  ~DeferredCameraService() override;

  async::Task<std::vector<CameraDescription>> availableCameras() override;
  async::Task<std::shared_ptr<CameraController>> open(CameraDescription camera) override;

 private:
  CameraService& real();

  Factory create_;
  std::unique_ptr<CameraService> real_;
};

}  // namespace quorlen::services
