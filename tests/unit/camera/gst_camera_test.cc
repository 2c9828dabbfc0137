/*
 * Records from the GStreamer camera with a test pattern and a test tone in place of real devices,
 * then reads the file back to judge it. Frames arrive through a signal while the main loop is
 * pumped; opening, starting and stopping are tasks to await. GStreamer's discoverer counts the
 * streams of the file and a player without outputs gives its duration. The camera owns the folder
 * of its recordings, so a file must be read before the camera is released.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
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

struct Streams {
  unsigned audio = 0;
  unsigned video = 0;
};

// What a recorded file holds, as GStreamer's own reader sees it.
Streams streamsOf(const std::filesystem::path& file) {
  Streams found;
  GError* error = nullptr;
  // GStreamer has to be initialised before this call. Failures are recorded without stopping the
  // test, so the caller then gets zero streams.
  GstDiscoverer* discoverer = gst_discoverer_new(20 * GST_SECOND, &error);
  if (!discoverer) {
    ADD_FAILURE() << (error ? error->message : "no discoverer");
    g_clear_error(&error);
    return found;
  }
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
  g_free(uri);
  // Error and info are handled apart, because the discoverer can give both: an error does not keep
  // the info from being read and released.
  if (error) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
  }
  if (info) {
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    GList* video = gst_discoverer_info_get_video_streams(info);
    found.audio = g_list_length(audio);
    found.video = g_list_length(video);
    // The lists hold references to the stream infos; this call drops those references and frees
    // the list too.
    gst_discoverer_stream_info_list_free(audio);
    gst_discoverer_stream_info_list_free(video);
    g_object_unref(info);
  }
  g_object_unref(discoverer);
  return found;
}

// Records until `frames` frames were shown and gives the finished file.
std::filesystem::path recordFrames(CameraController& camera, int frames) {
  int shown = 0;
  sigc::connection watching = camera.signalFrame().connect([&](const Glib::RefPtr<Gdk::Pixbuf>&) { ++shown; });
  test::await(camera.startVideoRecording());
  EXPECT_TRUE(test::pumpUntil([&] { return shown >= frames; }));
  std::filesystem::path file = test::await(camera.stopVideoRecording());
  // The callback refers to the local counter, so it must be disconnected before this function
  // returns while the camera lives on.
  watching.disconnect();
  return file;
}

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
  // The mask drops the file type bits; 0700 lets only the owner into the folder.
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
  // Stopping when nothing is being recorded is an error, not an empty path.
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
  // The microphone (a test tone here) is recorded with the picture.
  const Streams streams = streamsOf(file);
  EXPECT_EQ(streams.video, 1u);
  EXPECT_EQ(streams.audio, 1u);

  // The live picture goes on after the recording.
  frames = 0;
  ASSERT_TRUE(test::pumpUntil([&] { return frames > 0; }));

  media::PlayerSettings settings;
  // Null outputs let the file be opened without a window or a sound device.
  settings.videoOutput = "null";
  settings.audioOutput = "null";
  {
    std::shared_ptr<media::MpvPlayer> player = media::MpvPlayer::create(settings, false);
    test::await(player->openLocalFile(file, false));
    ASSERT_TRUE(test::pumpUntil([&] { return player->duration() > 0ms; }));
    // At 30 frames a second, 20 frames last 20 * 1000 / 30 = 666 ms; less 50 ms of tolerance, the
    // file must hold at least 616 ms. The upper limit is the time measured around the recording
    // plus half a second.
    EXPECT_GE(player->duration(), std::chrono::milliseconds(kShown * 1000 / 30 - 50));
    EXPECT_LE(player->duration(), std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) + 500ms);
    player->dispose();
  }
  // The player is finished with before the camera is released, because the folder with the file it
  // had open goes away then.
  media::CoreReaper::waitIdle();

  // The recordings go with the camera.
  watching.disconnect();
  // The gst pointer is invalid from here on, while folder is a copy of the path and can still be
  // checked. The removal may come later than the release, so the loop is pumped until the folder
  // is gone.
  camera.reset();
  EXPECT_TRUE(test::pumpUntil([&] { return !std::filesystem::exists(folder); }));
}

// A machine whose microphone does not open (here a sound server nobody
// runs) still records the picture, without sound.
TEST(GstCameraTest, WithoutAMicrophoneThePictureIsRecordedAlone) {
  Gtk::Main::init_gtkmm_internals();
  // This test opens the controller directly, without the service, so it initialises GStreamer
  // itself.
  gst_init(nullptr, nullptr);
  GstCameraController::Source source = GstCameraController::Source::testPattern();
  // Only the sound source is replaced; the picture still comes from the test pattern.
  source.microphone = "pulsesrc server=127.0.0.1:1";
  std::shared_ptr<GstCameraController> camera = test::await(GstCameraController::open(source));
  const std::filesystem::path file = recordFrames(*camera, 10);
  const Streams streams = streamsOf(file);
  EXPECT_EQ(streams.video, 1u);
  EXPECT_EQ(streams.audio, 0u);
}

TEST(GstCameraTest, AMissingDeviceFailsToOpen) {
  // Without the test pattern argument the service works with real devices, so the path of the
  // description matters.
  GstCameraService service;
  CameraDescription missing{"Nenhuma", "/nonexistent/video9"};
  EXPECT_THROW(test::await(service.open(missing)), ServiceError);
}

}  // namespace
}  // namespace quorlen::services
