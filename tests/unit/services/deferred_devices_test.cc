#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/services/deferred_camera_service.h"
#include "platform/services/deferred_system_volume.h"
#include "platform/services/device_library.h"
#include "platform/services/fake_camera_service.h"
#include "platform/services/fake_system_volume.h"
#include "platform/services/service_unavailable.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using ::testing::HasSubstr;

TEST(DeferredDevices, MadeOnFirstUseOnceAndTheirChangesPassedOn) {
  FakeSystemVolume* realVolume = nullptr;
  int volumesMade = 0;
  DeferredSystemVolume volume([&] {
    ++volumesMade;
    auto made = std::make_unique<FakeSystemVolume>(0.25, false);
    realVolume = made.get();
    return made;
  });
  std::vector<std::pair<double, bool>> heard;
  volume.onChanged([&](double v, bool m) { heard.emplace_back(v, m); });
  EXPECT_EQ(volumesMade, 0);
  EXPECT_DOUBLE_EQ(test::await(volume.getVolume()), 0.25);
  test::await(volume.setVolume(0.75));
  test::await(volume.setMuted(true));
  EXPECT_TRUE(test::await(volume.isMuted()));
  EXPECT_EQ(volumesMade, 1);
  ASSERT_TRUE(realVolume);
  realVolume->simulateExternalChange(0.5, false);
  EXPECT_EQ(heard, (std::vector<std::pair<double, bool>>{{0.75, false}, {0.75, true}, {0.5, false}}));

  int camerasMade = 0;
  auto controller = std::make_shared<FakeCameraController>(std::filesystem::path("unused.mp4"));
  DeferredCameraService camera([&] {
    ++camerasMade;
    auto made = std::make_unique<FakeCameraService>();
    made->addCamera({"Front", "/dev/video0"}, controller);
    return made;
  });
  EXPECT_EQ(camerasMade, 0);
  auto listed = test::await(camera.availableCameras());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].device, "/dev/video0");
  EXPECT_EQ(test::await(camera.open(listed[0])), controller);
  EXPECT_EQ(camerasMade, 1);
}

TEST(DeferredDevices, WithoutTheLibraryEveryCallFailsAsTheServiceWould) {
  DeferredSystemVolume volume([]() -> std::unique_ptr<SystemVolume> {
    throw ServiceUnavailable("System volume", "libquorlen_devices.so: not found");
  });
  for (int round = 0; round < 2; ++round) {
    EXPECT_THROW(test::await(volume.getVolume()), ServiceUnavailable);
    EXPECT_THROW(test::await(volume.setVolume(0.5)), ServiceUnavailable);
    EXPECT_THROW(test::await(volume.isMuted()), ServiceUnavailable);
    EXPECT_THROW(test::await(volume.setMuted(true)), ServiceUnavailable);
  }
  DeferredCameraService camera([]() -> std::unique_ptr<CameraService> {
    throw ServiceUnavailable("Camera", "libquorlen_devices.so: not found");
  });
  // A listing never throws: no library, no camera.
  EXPECT_TRUE(test::await(camera.availableCameras()).empty());
  try {
    test::await(camera.open({"Front", "/dev/video0"}));
    ADD_FAILURE() << "opened without the library";
  } catch (const ServiceError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Camera: libquorlen_devices.so"));
  }
}

// The real library, found beside the services library by the names the
// deferred services look up.
TEST(DeferredDevices, TheDeviceLibraryIsFoundAndGivesTheRealServices) {
  DeferredSystemVolume volume;
  try {
    const double level = test::await(volume.getVolume());
    EXPECT_GE(level, 0.0);
  } catch (const ServiceUnavailable& e) {
    // No sound card here: ALSA's own answer, not a missing library.
    EXPECT_THAT(e.what(), HasSubstr("System volume: "));
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("libquorlen_devices")));
  }
  EXPECT_TRUE(DeviceLibrary::loaded());
  EXPECT_NO_THROW(DeviceLibrary::symbol(DeviceLibrary::kNewCameraService, "Camera"));
}

}  // namespace
}  // namespace quorlen::services
