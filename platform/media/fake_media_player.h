#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/media_player.h"

namespace quorlen::media {

// A scripted player for tests of the code that drives players. It applies the
// real address policy, records every call and, unlike the engine, changes its
// state and emits synchronously inside the call or the emit*() helper.
class FakeMediaPlayer final : public MediaPlayer {
 public:
  FakeMediaPlayer();
  ~FakeMediaPlayer() override;

  // In order, e.g. "open https://h/v.mp4 play=1", "openLocalFile /tmp/a.mp4
  // play=0", "play", "pause", "seek 10000", "volume 50", "mode repeat",
  // "captureJpegFrame", "dispose". Refused opens are recorded too.
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

  // The next open fails with this text: reported on signalError() and thrown
  // as MediaError(LoadFailed).
  void failNextOpen(std::string text) { nextOpenError_ = std::move(text); }
  // The next seek fails with MediaError(CommandFailed) and this text, without
  // moving.
  void failNextSeek(std::string text) { nextSeekError_ = std::move(text); }
  // While held, opens stay pending until finishOpen() or failOpen().
  void holdOpens(bool hold) { holdOpens_ = hold; }
  bool openPending() const;
  void finishOpen();
  void failOpen(std::string text);

  // captureJpegFrame() answers these bytes (at first a minimal JPEG, FF D8 …
  // FF D9) until failCaptures() makes every later capture fail with
  // MediaError(CommandFailed) and the text; setCaptureBytes() ends that.
  void setCaptureBytes(std::vector<std::uint8_t> bytes);
  void failCaptures(std::string text);

  // Engine events.
  void emitPosition(Milliseconds position);
  void emitDuration(Milliseconds duration);
  void emitPlaying(bool playing);
  void emitBuffering(bool buffering);
  void emitCompleted(bool completed);
  void emitError(const std::string& text);

  async::Task<void> open(std::string url, bool play) override;
  async::Task<void> openLocalFile(std::filesystem::path path, bool play) override;
  async::Task<void> play() override;
  async::Task<void> pause() override;
  async::Task<void> seek(Milliseconds position) override;
  async::Task<void> setVolume(double volume) override;
  async::Task<void> setPlaylistMode(PlaylistMode mode) override;
  void dispose() override;
  async::Task<std::vector<std::uint8_t>> captureJpegFrame() override;

  std::vector<std::string> playlist() const override { return playlist_; }
  bool playing() const override { return playing_; }
  bool buffering() const override { return buffering_; }
  bool completed() const override { return completed_; }
  Milliseconds position() const override { return position_; }
  Milliseconds duration() const override { return duration_; }
  double volume() const override { return volume_; }
  PlaylistMode playlistMode() const override { return playlistMode_; }
  bool disposed() const override { return disposed_; }
  std::unique_ptr<VideoRenderer> createVideoRenderer(VideoRenderer::Api) override { return nullptr; }

 private:
  struct PendingOpen;
  class PendingOpenAwaiter;

  async::Task<void> load(std::string source, bool play);
  void settle(const std::shared_ptr<PendingOpen>& pending, std::optional<std::string> error);
  void abandonPendingOpen();

  std::vector<std::string> calls_;
  std::optional<std::string> nextOpenError_;
  std::optional<std::string> nextSeekError_;
  bool holdOpens_ = false;
  std::vector<std::uint8_t> captureBytes_;
  std::optional<std::string> captureError_;
  std::shared_ptr<PendingOpen> pending_;

  std::vector<std::string> playlist_;
  bool playing_ = false;
  bool buffering_ = false;
  bool completed_ = false;
  Milliseconds position_{0};
  Milliseconds duration_{0};
  double volume_ = 100;
  PlaylistMode playlistMode_ = PlaylistMode::None;
  bool disposed_ = false;
};

}  // namespace quorlen::media
