/*
 * Turns coroutine-style media calls into numbered engine requests and keeps a local copy of
 * playback state. Each outstanding request sits in requests_ under its 64-bit id, with the
 * Completion that its caller can wait on. Playback getters such as playing and position read
 * published_ and never query the engine, so they answer at once even before a core exists. The raw
 * values in timePos_, pause_ and their neighbours are kept apart from that published State.
 */
#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/media_player.h"
#include "platform/media/mpv_video_renderer.h"
#include "platform/media/player_settings.h"

// Declared at global scope because libmpv's C structs live there; inside the namespace these would
// name different types.
struct mpv_event;
struct mpv_handle;

namespace quorlen::media {

class MainLoopWakeup;
class MpvCore;

// MediaPlayer over one libmpv core. Every request to the engine is
// asynchronous, so no call blocks the main loop; the engine's events are
// drained on the main loop in one coalesced idle and turned into the streams.
class MpvPlayer final : public MediaPlayer, public std::enable_shared_from_this<MpvPlayer> {
 public:
  // Throws MediaError(EngineUnavailable).
  static std::shared_ptr<MpvPlayer> create(const PlayerSettings& settings, bool audioOnly = false);
  // Must be defined where MainLoopWakeup is complete, since destroying wakeup_ deletes one through
  // a unique_ptr.
  ~MpvPlayer() override;
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  async::Task<void> open(std::string url, bool play) override;
  async::Task<void> openLocalFile(std::filesystem::path path, bool play) override;
  async::Task<void> play() override;
  async::Task<void> pause() override;
  async::Task<void> seek(Milliseconds position) override;
  async::Task<void> setVolume(double volume) override;
  async::Task<void> setPlaylistMode(PlaylistMode mode) override;
  void dispose() override;
  async::Task<std::vector<std::uint8_t>> captureJpegFrame() override;

  // Returns a copy, so a caller may keep iterating while the player replaces its own list.
  std::vector<std::string> playlist() const override { return playlist_; }
  bool playing() const override { return published_.playing; }
  bool buffering() const override { return published_.buffering; }
  bool completed() const override { return published_.completed; }
  Milliseconds position() const override { return published_.position; }
  Milliseconds duration() const override { return published_.duration; }
  double volume() const override { return volume_; }
  PlaylistMode playlistMode() const override { return playlistMode_; }
  bool disposed() const override { return disposed_; }

  std::unique_ptr<VideoRenderer> createVideoRenderer(VideoRenderer::Api api) override;

 private:
  struct Completion;
  class CompletionAwaiter;
  struct Request {
    std::string what;
    std::shared_ptr<Completion> completion;
    // Empty when command is called without a handler; invoking an empty std::function throws, so
    // test it first.
    std::function<void(const mpv_event&)> onReply;
  };
  struct State {
    bool buffering = false;
    bool playing = false;
    bool completed = false;
    Milliseconds position{0};
    Milliseconds duration{0};
  };
  enum class Load { Idle, Loading, Loaded };

  // Private so that players come from create and are owned by a shared_ptr; shared_from_this
  // throws std::bad_weak_ptr without such an owner, and so also inside this constructor.
  explicit MpvPlayer(bool drawsThroughRenderer);

  void attachCore(std::shared_ptr<MpvCore> core);
  void coreFailed(std::string text);

  std::shared_ptr<Completion> startLoad(std::string source, std::string shown, bool play);
  std::shared_ptr<Completion> command(std::vector<std::string> args,
                                      std::function<void(const mpv_event&)> onReply = {});
  // A const char* owns nothing: a name that is captured for later, as in pendingCalls_, must
  // outlive the wait, as a string literal does.
  std::shared_ptr<Completion> setFlag(const char* name, bool value);
  std::shared_ptr<Completion> setDouble(const char* name, double value);
  std::shared_ptr<Completion> setString(const char* name, const std::string& value);
  // The callable receives the core's handle and the request id; its int result follows libmpv's
  // convention, where a negative value means the request was refused and no reply will come.
  std::shared_ptr<Completion> submit(std::string what, std::function<void(const mpv_event&)> onReply,
                                     std::function<int(mpv_handle*, std::uint64_t)> call);
  std::shared_ptr<Completion> track(std::uint64_t id, int rc, std::string what,
                                    std::function<void(const mpv_event&)> onReply);

  void drainEvents();
  void handleEvent(const mpv_event& event);
  void awaitNextFrame();
  void restartAfterOutputSwitch();
  void failLoad(std::string reason);
  void finishFailedLoad();
  void reportError(std::string text);
  State snapshot() const;
  void publish();

  const bool drawsThroughRenderer_;
  // Null until the core has started (see CoreAdmission); calls made before
  // wait in pendingCalls_.
  std::shared_ptr<MpvCore> core_;
  std::shared_ptr<std::function<void()>> coreTicket_;
  std::vector<std::function<void()>> pendingCalls_;
  std::unique_ptr<MainLoopWakeup> wakeup_;
  std::shared_ptr<MpvVideoRenderer::Link> rendererLink_;
  std::map<std::uint64_t, Request> requests_;
  // Starts at 1 because libmpv puts 0 on events that answer no request, so those match no entry in
  // requests_.
  std::uint64_t nextRequestId_ = 1;

  Load load_ = Load::Idle;
  std::uint64_t generation_ = 0;
  std::int64_t expectedEntry_ = 0;
  std::int64_t startedEntry_ = 0;
  std::shared_ptr<Completion> loadDone_;
  // Done once the engine shows a frame of the latest open or seek.
  std::shared_ptr<Completion> frameShown_;
  // The latest seek asked for, until playback restarts after its reply.
  std::optional<Milliseconds> pendingSeek_;
  bool pendingSeekQueued_ = false;
  // A renderer attached while the source was still opening.
  bool restartOnLoad_ = false;
  // Empty optional means no failure, which stays distinct from a failure whose text is empty.
  std::optional<std::string> failure_;
  std::string loadDetail_;
  std::string shownSource_;
  std::vector<std::string> playlist_;

  bool ready_ = false;
  bool pause_ = true;
  bool eofReached_ = false;
  bool pausedForCache_ = false;
  // In libmpv's seconds, unlike the Milliseconds in State: 12.5 here corresponds to 12500 there.
  // Empty means no known value, which differs from a real position of 0.
  std::optional<double> timePos_;
  std::optional<double> duration_;
  // On mpv's scale, where 100 is unamplified; volume() returns this field directly, not through
  // published_.
  double volume_ = 100;
  PlaylistMode playlistMode_ = PlaylistMode::None;
  bool disposed_ = false;

  // Starts all false and zero, so the getters have valid answers before the first event.
  State published_;
  std::deque<std::string> errors_;
};

}  // namespace quorlen::media
