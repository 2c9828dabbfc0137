/*
 * Sends one generated clip through download, encryption and decryption, then plays it in the real
 * engine, first from the decrypted local copy and then from the test server's address. The bytes
 * are compared before playback starts, so a failure inside the loop concerns the player and not
 * the store. Each pass creates and disposes its own player, and the teardown checks that no engine
 * core is left.
 */
#include <filesystem>

#include "platform/media/core_reaper.h"
#include "platform/media/mpv_core.h"
#include "platform/media/mpv_player.h"
#include "platform/media/testing/clip_encoder.h"
#include "tests/unit/offline/offline_fixture.h"

namespace quorlen::services::offline_test {
namespace {

using namespace std::chrono_literals;

// A real clip through the store and into the real engine: offline the page
// opens the decrypted copy as a local file, online it streams the address.
class OfflinePlaybackTest : public OfflineStoreFixture {
 protected:
  // The count is read after the reaper is idle, because a disposed player's core may still be
  // waiting there to be destroyed.
  void TearDown() override {
    media::CoreReaper::waitIdle();
    EXPECT_EQ(media::MpvCore::liveCount(), 0);
  }

  static std::shared_ptr<media::MpvPlayer> makePlayer() {
    media::PlayerSettings settings;
    settings.videoOutput = "null";
    settings.audioOutput = "null";
    return media::MpvPlayer::create(settings, false);
  }
};

TEST_F(OfflinePlaybackTest, TheDecryptedCopyPlaysOfflineAndTheAddressStreamsOnline) {
  const std::filesystem::path source = media::ClipEncoder::cached(test::buildDir() / "test-media", {});
  const std::string bytes = readWholeFile(source);
  const std::string url = serve("lesson.mp4", bytes);
  download("lesson", url);
  ASSERT_NE(readWholeFile(encryptedFile("lesson")), bytes) << "stored encrypted";

  const std::filesystem::path copy = test::await(service.decryptVideoToTemp("lesson"));
  ASSERT_EQ(readWholeFile(copy), bytes) << "the plain copy is the clip, byte for byte";

  const struct {
    const char* name;
    bool offline;
  } cases[] = {{"offline: the plain copy", true}, {"online: the stream", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = makePlayer();
    std::vector<std::string> errors;
    sigc::connection failing = player->signalError().connect([&](const std::string& e) { errors.push_back(e); });
    test::await(c.offline ? player->openLocalFile(copy, true) : player->open(url, true));
    EXPECT_EQ(player->playlist(), std::vector<std::string>{c.offline ? copy.string() : url});
    // An error ends the wait as well as 400 ms of playback does, so a failed open is reported
    // without sitting out the timeout.
    ASSERT_TRUE(test::pumpUntil([&] { return player->position() >= 400ms || !errors.empty(); }));
    // The message is evaluated only when the expectation fails, which is when front() has an
    // element to return.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(player->duration(), 1s);
    // The handler holds a reference to errors, which is destroyed before player because it is
    // declared later.
    failing.disconnect();
    player->dispose();
  }

  test::await(service.cleanTempVideo("lesson"));
  EXPECT_FALSE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace quorlen::services::offline_test
