#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include "platform/media/core_reaper.h"
#include "platform/media/mpv_player.h"
#include "platform/services/gst_camera_controller.h"
#include "platform/services/gst_camera_service.h"
#include "platform/services/service_error.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;

TEST(GstCameraTest, RecordsTheLivePictureIntoAPrivateFileThatPlaysForTheRecordedTime) {
  // Frames come as gdkmm pixbufs; no display is needed for them.
  Gtk::Main::init_gtkmm_internals();
  GstCameraService service(GstCameraService::Source::TestPattern);
  std::vector<CameraDescription> cameras = test::await(service.availableCameras());
  ASSERT_EQ(cameras.size(), 1u);
  std::shared_ptr<CameraController> camera = test::await(service.open(cameras[0]));
  auto* gst = dynamic_cast<GstCameraController*>(camera.get());
  ASSERT_NE(gst, nullptr);
  const std::filesystem::path folder = gst->folder();
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  int frames = 0;
  Glib::RefPtr<Gdk::Pixbuf> last;
  sigc::connection watching = camera->signalFrame().connect([&](const Glib::RefPtr<Gdk::Pixbuf>& frame) {
    ++frames;
    last = frame;
  });
  ASSERT_TRUE(test::pumpUntil([&] { return frames > 0; }));
  EXPECT_EQ(last->get_height(), 480);
  EXPECT_EQ(last->get_width(), 640);
  EXPECT_THROW(test::await(camera->stopVideoRecording()), ServiceError);

  test::await(camera->startVideoRecording());
  EXPECT_TRUE(camera->isRecordingVideo());
  const auto started = std::chrono::steady_clock::now();
  // Every frame shown while recording was also encoded: at least this much
  // picture is in the file.
  frames = 0;
  constexpr int kShown = 20;
  ASSERT_TRUE(test::pumpUntil([&] { return frames >= kShown; }));
  const std::filesystem::path file = test::await(camera->stopVideoRecording());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(camera->isRecordingVideo());
  EXPECT_EQ(file.parent_path(), folder);
  EXPECT_GT(std::filesystem::file_size(file), 0u);

  // The live picture goes on after the recording.
  frames = 0;
  ASSERT_TRUE(test::pumpUntil([&] { return frames > 0; }));

  media::PlayerSettings settings;
  settings.videoOutput = "null";
  settings.audioOutput = "null";
  {
    std::shared_ptr<media::MpvPlayer> player = media::MpvPlayer::create(settings, false);
    test::await(player->openLocalFile(file, false));
    ASSERT_TRUE(test::pumpUntil([&] { return player->duration() > 0ms; }));
    EXPECT_GE(player->duration(), std::chrono::milliseconds(kShown * 1000 / 30 - 50));
    EXPECT_LE(player->duration(), std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) + 500ms);
    player->dispose();
  }
  media::CoreReaper::waitIdle();

  // The recordings go with the camera.
  watching.disconnect();
  camera.reset();
  EXPECT_TRUE(test::pumpUntil([&] { return !std::filesystem::exists(folder); }));
}

TEST(GstCameraTest, AMissingDeviceFailsToOpen) {
  GstCameraService service;
  CameraDescription missing{"Nenhuma", "/nonexistent/video9"};
  EXPECT_THROW(test::await(service.open(missing)), ServiceError);
}

}  // namespace
}  // namespace quorlen::services
