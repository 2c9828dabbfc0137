#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/services/alsa_system_volume.h"
#include "platform/services/fake_system_volume.h"
#include "platform/services/service_unavailable.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

template <typename T>
std::string unavailableReason(async::Task<T> task) {
  try {
    test::await(task);
  } catch (const ServiceUnavailable& e) {
    return e.what();
  }
  return "no ServiceUnavailable";
}

TEST(AlsaSystemVolume, EveryCallFailsClearlyWithoutTheCard) {
  const auto start = std::chrono::steady_clock::now();
  AlsaSystemVolume volume("quorlen_no_such_card");
  for (int round = 0; round < 2; ++round) {  // the mixer is opened again on every call
    EXPECT_THAT(unavailableReason(volume.getVolume()), HasSubstr("System volume: no sound card (quorlen_no_such_card"));
    EXPECT_THAT(unavailableReason(volume.setVolume(0.5)), HasSubstr("no sound card"));
    EXPECT_THAT(unavailableReason(volume.isMuted()), HasSubstr("no sound card"));
    EXPECT_THAT(unavailableReason(volume.setMuted(true)), HasSubstr("no sound card"));
  }
  // A guard against a hang on a missing card, not a timing measure.
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kPatience);
}

TEST(AlsaSystemVolume, DefaultCardOnAMachineWithoutSound) {
  if (std::filesystem::exists("/proc/asound/cards")) GTEST_SKIP() << "this machine has sound cards";
  AlsaSystemVolume volume;
  EXPECT_THAT(unavailableReason(volume.getVolume()), HasSubstr("System volume: "));
}

TEST(AlsaSystemVolume, DestroyedWhileACallRunsOnTheWorker) {
  auto volume = std::make_unique<AlsaSystemVolume>("quorlen_no_such_card");
  auto task = volume->getVolume();
  volume.reset();
  // The worker finishes on its own; the abandoned task is simply dropped.
  auto pending = std::move(task);
  test::pumpFor(std::chrono::milliseconds(50));
}

TEST(FakeSystemVolume, RoundTripClampsAndNotifies) {
  FakeSystemVolume volume(0.3);
  std::vector<std::pair<double, bool>> heard;
  volume.onChanged([&](double v, bool m) { heard.emplace_back(v, m); });

  test::await(volume.setVolume(0.8));
  EXPECT_DOUBLE_EQ(test::await(volume.getVolume()), 0.8);
  test::await(volume.setVolume(1.7));
  EXPECT_DOUBLE_EQ(test::await(volume.getVolume()), 1.0);
  test::await(volume.setVolume(1.0));  // unchanged: no notification
  test::await(volume.setMuted(true));
  EXPECT_TRUE(test::await(volume.isMuted()));
  volume.simulateExternalChange(0.1, false);
  EXPECT_THROW(test::await(volume.setVolume(std::nan(""))), ServiceError);
  EXPECT_THAT(heard,
              ElementsAre(std::pair(0.8, false), std::pair(1.0, false), std::pair(1.0, true), std::pair(0.1, false)));

  volume.setAvailable(false);
  EXPECT_THROW(test::await(volume.getVolume()), ServiceUnavailable);
  EXPECT_THROW(test::await(volume.setMuted(false)), ServiceUnavailable);
}

}  // namespace
}  // namespace quorlen::services
