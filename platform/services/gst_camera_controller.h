#pragma once

#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/lifetime_token.h"
#include "platform/services/camera_controller.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace quorlen::services {

// A camera through a GStreamer pipeline: source, scaling to 480 lines, and a
// tee feeding the live picture (RGB frames handed to the main loop) and, while
// recording, a VP8 encoder into a WebM file in a private folder (0700), with
// the microphone's sound in Opus beside it. A microphone that cannot be
// opened leaves the recording without sound rather than failing it.
//
// State changes run on a pool thread and bus messages are watched on the main
// context, so the main loop never waits for the device. Recording rebuilds the
// pipeline with the encoder branch, as one device cannot be opened twice.
class GstCameraController final : public CameraController {
 public:
  struct Source {
    std::string factory;
    std::string device;
    // The sound recorded with the picture, as a GStreamer launch line of one
    // source element; empty records the picture only.
    std::string microphone;
    static Source v4l2(std::string device) { return {"v4l2src", std::move(device), defaultMicrophone()}; }
    static Source testPattern() { return {"videotestsrc", {}, "audiotestsrc is-live=true"}; }
  };

  // The first of autoaudiosrc, pulsesrc and alsasrc this GStreamer has;
  // empty when it has none. autoaudiosrc picks the desktop's default input
  // and stands in silence on a machine without any.
  static std::string defaultMicrophone();

  // Fails with ServiceError when the pipeline cannot be built or started.
  static async::Task<std::shared_ptr<GstCameraController>> open(Source source);
  ~GstCameraController() override;

  double aspectRatio() const override { return aspectRatio_; }
  bool isRecordingVideo() const override { return recording_; }
  async::Task<void> startVideoRecording() override;
  async::Task<std::filesystem::path> stopVideoRecording() override;

  // The private folder of the recordings.
  const std::filesystem::path& folder() const { return folder_; }

  // The newest live frame, shared with GStreamer's streaming thread.
  struct FrameSlot;

 private:
  struct EosWait;
  class EosAwaiter;

  GstCameraController(Source source, std::filesystem::path folder);

  // Replaces the running pipeline by one with (or without) the encoder.
  async::Task<void> play(std::optional<std::filesystem::path> recording, bool withSound = false);
  GstElement* buildPipeline(const std::optional<std::filesystem::path>& recording, bool withSound);
  void watch(GstElement* pipeline);
  void unwatch();
  void deliverFrame(const Glib::RefPtr<Gdk::Pixbuf>& frame);
  static int onBusMessage(GstBus* bus, GstMessage* message, void* data);
  void finishEos(std::optional<std::string> error);

  Source source_;
  std::filesystem::path folder_;
  GstElement* pipeline_ = nullptr;
  unsigned busWatch_ = 0;
  std::shared_ptr<FrameSlot> frames_;
  std::shared_ptr<EosWait> eosWait_;
  std::optional<std::filesystem::path> recordingPath_;
  // An error of the running pipeline that no stop waited for: a stop after
  // it must not wait for an end that will never come.
  std::optional<std::string> streamError_;
  bool recording_ = false;
  bool busy_ = false;
  int recordings_ = 0;
  double aspectRatio_ = 4.0 / 3.0;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::services
