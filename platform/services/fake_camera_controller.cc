/*
 * Plays a camera without hardware: start and stop only flip a flag and count, and stop returns the
 * path given at construction.
 */
#include "platform/services/fake_camera_controller.h"

#include "platform/services/service_error.h"

namespace quorlen::services {

FakeCameraController::FakeCameraController(std::filesystem::path recording) : recordingPath_(std::move(recording)) {}

async::Task<void> FakeCameraController::startVideoRecording() {
  if (startFailure_) {
    // Clearing the reason makes the failure hit one start only; that start is not counted and
    // recording stays off.
    std::string reason = std::exchange(startFailure_, std::nullopt).value();
    throw ServiceError("Camera", reason);
  }
  ++starts_;
  recording_ = true;
  co_return;
}

async::Task<std::filesystem::path> FakeCameraController::stopVideoRecording() {
  if (!recording_) throw ServiceError("Camera", "not recording");
  // Done before the scripted failure, so a failed stop still ends the recording and is counted.
  recording_ = false;
  ++stops_;
  if (stopFailure_) {
    std::string reason = std::exchange(stopFailure_, std::nullopt).value();
    throw ServiceError("Camera", reason);
  }
  co_return recordingPath_;
}

void FakeCameraController::emitFrame() {
  Glib::RefPtr<Gdk::Pixbuf> frame = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 64, 48);
  frame->fill(0x808080ff);
  signalFrame().emit(frame);
}

}  // namespace quorlen::services
