/*
 * Pins down the behaviour of the scripted player that other tests can use in place of the real
 * one. Commands are recorded as text and also change the player's state and emit signals, so the
 * tests compare the call list with what the listeners received. Opens can be held and then
 * finished, failed, superseded or abandoned, and captures return whatever bytes or failure was set
 * last.
 */
#include "platform/media/fake_media_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/media/media_error.h"
#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

using namespace std::chrono_literals;

// Awaits the task and returns the kind of its MediaError. A task that succeeds is recorded as a
// test failure, and the value returned then only satisfies the signature.
MediaError::Kind failureOf(async::Task<void> task) {
  try {
    test::await(task);
  } catch (const MediaError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the task did not fail";
  return MediaError::Kind::CommandFailed;
}

TEST(FakeMediaPlayer, RecordsCallsAndRefusesWhatTheRealPlayerRefuses) {
  FakeMediaPlayer player;
  std::vector<std::string> errors;
  player.signalError().connect([&](const std::string& text) { errors.push_back(text); });
  std::vector<bool> playing;
  player.signalPlaying().connect([&](bool value) { playing.push_back(value); });

  EXPECT_EQ(failureOf(player.open("file:///etc/passwd", true)), MediaError::Kind::Refused);
  test::await(player.open("https://cdn.example.com/v.mp4?sig=1", true));
  test::await(player.seek(10s));
  test::await(player.setVolume(250));
  test::await(player.setPlaylistMode(MediaPlayer::PlaylistMode::Repeat));
  test::await(player.pause());
  player.dispose();

  // The refused open is listed too, since calls are recorded whether or not they succeed. Values
  // appear as applied: 10 s becomes 10000 milliseconds and a volume of 250 is cut to 100.
  EXPECT_EQ(player.calls(), (std::vector<std::string>{"open file:///etc/passwd play=1",
                                                      "open https://cdn.example.com/v.mp4?sig=1 play=1", "seek 10000",
                                                      "volume 100", "mode repeat", "pause", "dispose"}));
  EXPECT_EQ(errors.size(), 1u);
  // True comes from the accepted open and false from the pause; the refused open, although asked
  // to play, reports nothing.
  EXPECT_EQ(playing, (std::vector<bool>{true, false}));
  EXPECT_EQ(player.position(), 10s);
  EXPECT_EQ(player.playlist(), std::vector<std::string>{"https://cdn.example.com/v.mp4?sig=1"});
}

TEST(FakeMediaPlayer, HeldOpensFinishFailOrAreAbandonedOnCommand) {
  FakeMediaPlayer player;
  std::vector<std::string> errors;
  player.signalError().connect([&](const std::string& text) { errors.push_back(text); });
  player.holdOpens(true);

  auto failing = player.open("https://cdn.example.com/a.mp4?sig=s3cr3t", false);
  EXPECT_TRUE(player.openPending());
  player.failOpen("HTTP error 404");
  EXPECT_EQ(failureOf(std::move(failing)), MediaError::Kind::LoadFailed);
  ASSERT_EQ(errors.size(), 1u);
  // The message keeps the address but loses its query, where a signature may stand.
  EXPECT_EQ(errors[0], "Cannot open https://cdn.example.com/a.mp4: HTTP error 404");
  EXPECT_TRUE(player.playlist().empty());

  auto superseded = player.open("https://cdn.example.com/b.mp4", false);
  // Opening again while the first is still held ends the first as superseded; finishOpen then
  // applies to the newer one.
  auto finishing = player.open("https://cdn.example.com/c.mp4", false);
  EXPECT_EQ(failureOf(std::move(superseded)), MediaError::Kind::Superseded);
  player.finishOpen();
  test::await(finishing);

  auto abandoned = player.open("https://cdn.example.com/d.mp4", false);
  // Disposing must settle a held open with an error, or whoever awaits it would wait forever.
  player.dispose();
  EXPECT_EQ(failureOf(std::move(abandoned)), MediaError::Kind::Disposed);
}

// Scripted captures: a JPEG until told to fail, again after new bytes.
TEST(FakeMediaPlayer, CapturesScriptedBytesOrFailures) {
  FakeMediaPlayer player;
  const std::vector<std::uint8_t> first = test::await(player.captureJpegFrame());
  ASSERT_GE(first.size(), 4u);
  // 0xFF 0xD8 is the marker that starts a JPEG.
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(first[1], 0xD8);

  player.failCaptures("no picture");
  try {
    test::await(player.captureJpegFrame());
    ADD_FAILURE() << "the capture did not fail";
  } catch (const MediaError& error) {
    EXPECT_EQ(error.kind(), MediaError::Kind::CommandFailed);
    EXPECT_STREQ(error.what(), "no picture");
  }
  player.setCaptureBytes({0xFF, 0xD8, 0x01, 0xFF, 0xD9});
  EXPECT_EQ(test::await(player.captureJpegFrame()), (std::vector<std::uint8_t>{0xFF, 0xD8, 0x01, 0xFF, 0xD9}));
  player.dispose();
  EXPECT_THROW(test::await(player.captureJpegFrame()), MediaError);
  // Four attempts: the default picture, the scripted failure, the new bytes and the one after
  // dispose. Failed ones count as well.
  EXPECT_EQ(std::count(player.calls().begin(), player.calls().end(), "captureJpegFrame"), 4);
}

}  // namespace
}  // namespace quorlen::media
