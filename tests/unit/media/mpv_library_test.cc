/*
 * Checks that libmpv is mapped into the process by the first player and not by the program or by
 * making a factory, and that each player has a core of its own.
 */
#include "platform/media/mpv_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/media/core_reaper.h"
#include "platform/media/mpv_core.h"
#include "platform/media/mpv_player.h"
#include "platform/media/mpv_player_factory.h"
#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

bool libmpvMapped() { return test::mapsFile("/libmpv.so"); }

// This test program does not link libmpv itself: what is mapped is what the
// media library loaded.
TEST(MpvLibrary, LoadsWithTheFirstPlayerOnly) {
  MpvPlayerFactory factory;
  EXPECT_FALSE(libmpvMapped()) << "libmpv was loaded with the program";
  EXPECT_FALSE(MpvLibrary::loaded());

  PlayerSettings settings;
  // The null output plays without a sound device.
  settings.audioOutput = "null";
  auto player = MpvPlayer::create(settings);
  EXPECT_TRUE(libmpvMapped());
  EXPECT_TRUE(MpvLibrary::loaded());
  EXPECT_EQ(MpvLibrary::unavailableReason(), "");
  EXPECT_EQ(MpvCore::liveCount(), 1);
  auto second = factory.create();
  EXPECT_EQ(MpvCore::liveCount(), 2);

  player.reset();
  second.reset();
  // Cores may close after their players are gone, so the count is read only once the reaper has
  // finished.
  CoreReaper::waitIdle();
  EXPECT_EQ(MpvCore::liveCount(), 0);
}

}  // namespace
}  // namespace quorlen::media
