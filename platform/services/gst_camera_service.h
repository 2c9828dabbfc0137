#pragma once

#include "platform/services/camera_service.h"

namespace quorlen::services {

// The machine's V4L2 cameras through GStreamer. With Source::TestPattern it
// lists one camera drawing a moving test picture instead (machines without a
// camera: tests, demos).
class GstCameraService final : public CameraService {
 public:
  enum class Source { V4l2, TestPattern };

  explicit GstCameraService(Source source = Source::V4l2);

  async::Task<std::vector<CameraDescription>> availableCameras() override;
  async::Task<std::shared_ptr<CameraController>> open(CameraDescription camera) override;

 private:
  Source source_;
};

}  // namespace quorlen::services
