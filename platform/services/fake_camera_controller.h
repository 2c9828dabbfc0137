#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/camera_controller.h"

namespace quorlen::services {

// A camera that records into a file the test chose. Scripted failures make the
// next start or stop fail.
class FakeCameraController final : public CameraController {
 public:
  explicit FakeCameraController(std::filesystem::path recording);

  double aspectRatio() const override { return 4.0 / 3.0; }
  bool isRecordingVideo() const override { return recording_; }
  async::Task<void> startVideoRecording() override;
  async::Task<std::filesystem::path> stopVideoRecording() override;

  void failNextStart(std::string reason) { startFailure_ = std::move(reason); }
  void failNextStop(std::string reason) { stopFailure_ = std::move(reason); }
  int starts() const { return starts_; }
  int stops() const { return stops_; }
  // Sends a grey frame of the live picture.
  void emitFrame();

 private:
  std::filesystem::path recordingPath_;
  bool recording_ = false;
  int starts_ = 0;
  int stops_ = 0;
  std::optional<std::string> startFailure_;
  std::optional<std::string> stopFailure_;
};

}  // namespace quorlen::services
