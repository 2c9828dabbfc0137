#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/camera_service.h"
#include "platform/services/fake_camera_controller.h"

namespace quorlen::services {

// Lists the cameras a test gives (none by default) and opens each as the one
// FakeCameraController the test holds.
class FakeCameraService final : public CameraService {
 public:
  void addCamera(CameraDescription camera, std::shared_ptr<FakeCameraController> controller);
  void failOpen(std::string reason) { openFailure_ = std::move(reason); }

  int openCount() const { return opens_; }

  async::Task<std::vector<CameraDescription>> availableCameras() override;
  async::Task<std::shared_ptr<CameraController>> open(CameraDescription camera) override;

 private:
  std::vector<CameraDescription> cameras_;
  std::shared_ptr<FakeCameraController> controller_;
  std::optional<std::string> openFailure_;
  int opens_ = 0;
};

}  // namespace quorlen::services
