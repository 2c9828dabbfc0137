/*
 * Imitates a player without an engine, changing state and emitting signals inside the call. An
 * open that passes its checks reaches load(), which awaits a shared PendingOpen until settle()
 * stores the outcome and resumes the waiter. Unless opens are held, settling comes before the
 * await, so the coroutine does not suspend there. A newer load or a disposal ends a held open with
 * an error. Nothing is locked, so a player must be used from one thread.
 */
#include "platform/media/fake_media_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/media/media_address_policy.h"
#include "platform/media/media_error.h"

namespace quorlen::media {

// The state of one open, shared by the player and the waiting coroutine so that it outlives
// whichever lets go first. A set `error` means failure; without a `kind` it is thrown as
// LoadFailed.
struct FakeMediaPlayer::PendingOpen {
  std::string source;
  bool play = false;
  bool done = false;
  std::optional<std::string> error;
  std::optional<MediaError::Kind> kind;
  std::coroutine_handle<> waiter;
};

class FakeMediaPlayer::PendingOpenAwaiter {
 public:
  explicit PendingOpenAwaiter(std::shared_ptr<PendingOpen> pending) : pending_(std::move(pending)) {}
  PendingOpenAwaiter(PendingOpenAwaiter&& other) noexcept : pending_(std::move(other.pending_)) {}
  PendingOpenAwaiter& operator=(PendingOpenAwaiter&&) = delete;
  // A coroutine destroyed while suspended withdraws its handle here, so that settling later cannot
  // resume a dead frame. A moved-from awaiter holds null and leaves the waiter alone.
  ~PendingOpenAwaiter() {
    if (pending_) pending_->waiter = nullptr;
  }
  bool await_ready() const noexcept { return pending_->done; }
  void await_suspend(std::coroutine_handle<> handle) { pending_->waiter = handle; }
  void await_resume() {
    if (pending_->error) throw MediaError(pending_->kind.value_or(MediaError::Kind::LoadFailed), *pending_->error);
  }

 private:
  std::shared_ptr<PendingOpen> pending_;
};

FakeMediaPlayer::FakeMediaPlayer()
    : captureBytes_{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9} {}

FakeMediaPlayer::~FakeMediaPlayer() { abandonPendingOpen(); }

// Ends a held open as Disposed. The outcome is stored before resuming because the waiter reads it
// at once, and the local reference keeps the record alive meanwhile.
void FakeMediaPlayer::abandonPendingOpen() {
  if (!openPending()) return;
  auto pending = pending_;
  pending->done = true;
  pending->error = "The player was disposed";
  pending->kind = MediaError::Kind::Disposed;
  if (auto waiter = std::exchange(pending->waiter, {})) waiter.resume();
}

async::Task<void> FakeMediaPlayer::open(std::string url, bool play) {
  calls_.push_back("open " + url + " play=" + (play ? "1" : "0"));
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  try {
    // A refused address is both signalled and thrown, and never reaches load(), so the playlist
    // and a held open stay as they were.
    MediaAddressPolicy::checkRemote(url);
  } catch (const MediaError& error) {
    signalError().emit(error.what());
    throw;
  }
  co_await load(std::move(url), play);
}

async::Task<void> FakeMediaPlayer::openLocalFile(std::filesystem::path path, bool play) {
  calls_.push_back("openLocalFile " + path.string() + " play=" + (play ? "1" : "0"));
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  if (!path.is_absolute()) {
    MediaError error(MediaError::Kind::Refused,
                     "Refused local media path \"" + path.string() + "\": it is not absolute");
    signalError().emit(error.what());
    throw error;
  }
  co_await load(path.string(), play);
}

async::Task<void> FakeMediaPlayer::load(std::string source, bool play) {
  // The earlier open ends as Superseded, without an error signal, and its waiter is resumed before
  // the new open is recorded.
  if (pending_ && !pending_->done) {
    auto previous = pending_;
    previous->done = true;
    previous->error = "Opening was replaced by another source";
    previous->kind = MediaError::Kind::Superseded;
    if (auto waiter = std::exchange(previous->waiter, {})) waiter.resume();
  }
  auto pending = std::make_shared<PendingOpen>();
  pending->source = std::move(source);
  pending->play = play;
  pending_ = pending;
  // Duration and the playing flag carry over from the previous source; only completion and
  // position are reset.
  playlist_ = {pending->source};
  completed_ = false;
  position_ = Milliseconds(0);
  // A scripted failure takes precedence over holding, and the exchange uses it up, so the
  // following open is unaffected.
  if (nextOpenError_) {
    settle(pending, std::exchange(nextOpenError_, std::nullopt));
  } else if (!holdOpens_) {
    settle(pending, std::nullopt);
  }
  co_await PendingOpenAwaiter(pending);
}

bool FakeMediaPlayer::openPending() const { return pending_ && !pending_->done; }

void FakeMediaPlayer::finishOpen() {
  if (openPending()) settle(pending_, std::nullopt);
}

void FakeMediaPlayer::failOpen(std::string text) {
  if (openPending()) settle(pending_, std::move(text));
}

// Marks the open done first, so listeners already see openPending() as false, and emits before
// resuming the waiter. A failure empties the playlist; a success without `play` leaves the playing
// flag as it was.
void FakeMediaPlayer::settle(const std::shared_ptr<PendingOpen>& pending, std::optional<std::string> error) {
  pending->done = true;
  if (error) {
    pending->error = "Cannot open " + MediaAddressPolicy::loggable(pending->source) + ": " + *error;
    playlist_.clear();
    signalError().emit(*pending->error);
  } else if (pending->play) {
    emitPlaying(true);
  }
  if (auto waiter = std::exchange(pending->waiter, {})) waiter.resume();
}

async::Task<void> FakeMediaPlayer::play() {
  calls_.push_back("play");
  // After disposal the call is still recorded, but it neither throws nor changes state.
  if (!disposed_) emitPlaying(true);
  co_return;
}

async::Task<void> FakeMediaPlayer::pause() {
  calls_.push_back("pause");
  if (!disposed_) emitPlaying(false);
  co_return;
}

async::Task<void> FakeMediaPlayer::seek(Milliseconds position) {
  calls_.push_back("seek " + std::to_string(position.count()));
  // The scripted error is used up by this throw. Otherwise a seek to -500 is recorded as "seek
  // -500" but moves to 0.
  if (nextSeekError_) throw MediaError(MediaError::Kind::CommandFailed, *std::exchange(nextSeekError_, std::nullopt));
  if (!disposed_) emitPosition(std::max(position, Milliseconds(0)));
  co_return;
}

async::Task<void> FakeMediaPlayer::setVolume(double volume) {
  // Checked first because clamping would let NaN through. The recorded value is the clamped one,
  // so 150 appears as "volume 100".
  if (std::isnan(volume)) throw MediaError(MediaError::Kind::InvalidArgument, "The volume is not a number");
  volume_ = std::clamp(volume, 0.0, 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "volume %g", volume_);
  calls_.push_back(text);
  co_return;
}

async::Task<void> FakeMediaPlayer::setPlaylistMode(PlaylistMode mode) {
  calls_.push_back(mode == PlaylistMode::Repeat ? "mode repeat" : "mode none");
  playlistMode_ = mode;
  co_return;
}

void FakeMediaPlayer::dispose() {
  calls_.push_back("dispose");
  // Set before the held open is abandoned, so the resumed caller already finds the player
  // disposed.
  disposed_ = true;
  abandonPendingOpen();
}

void FakeMediaPlayer::setCaptureBytes(std::vector<std::uint8_t> bytes) {
  captureBytes_ = std::move(bytes);
  captureError_.reset();
}

void FakeMediaPlayer::failCaptures(std::string text) { captureError_ = std::move(text); }

async::Task<std::vector<std::uint8_t>> FakeMediaPlayer::captureJpegFrame() {
  calls_.push_back("captureJpegFrame");
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  if (captureError_) throw MediaError(MediaError::Kind::CommandFailed, *captureError_);
  co_return captureBytes_;
}

void FakeMediaPlayer::emitPosition(Milliseconds position) {
  if (disposed_) return;
  // Stored before emitting, so a listener that reads position() gets the new value.
  position_ = position;
  signalPosition().emit(position);
}

void FakeMediaPlayer::emitDuration(Milliseconds duration) {
  if (disposed_) return;
  duration_ = duration;
  signalDuration().emit(duration);
}

void FakeMediaPlayer::emitPlaying(bool playing) {
  // Unlike the other emitters, this one drops a repeated value, so playing twice signals once.
  if (disposed_ || playing_ == playing) return;
  playing_ = playing;
  signalPlaying().emit(playing);
}

void FakeMediaPlayer::emitBuffering(bool buffering) {
  if (disposed_) return;
  buffering_ = buffering;
  signalBuffering().emit(buffering);
}

void FakeMediaPlayer::emitCompleted(bool completed) {
  if (disposed_) return;
  completed_ = completed;
  // Completion stops playback without firing signalPlaying(); passing false leaves the playing
  // flag alone.
  if (completed) playing_ = false;
  signalCompleted().emit(completed);
}

void FakeMediaPlayer::emitError(const std::string& text) {
  if (!disposed_) signalError().emit(text);
}

}  // namespace quorlen::media
