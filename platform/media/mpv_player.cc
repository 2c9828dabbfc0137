/*
 * Turns libmpv's asynchronous requests and events into awaitable tasks and change signals. A
 * request gets a number in submit() and is sent, or queued until the core starts; its reply comes
 * back through drainEvents() and handleEvent(), which finish the Completion its caller awaits.
 * Other events change fields, and publish() compares snapshot() with what was last announced and
 * emits the differences. Engine threads merely poke wakeup_; events are read on the main loop.
 * Callbacks may open, seek or dispose at nearly any point, so state is looked at again after each
 * emission or wait.
 */
#include "platform/media/mpv_player.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include <glibmm/main.h>
#include <mpv/client.h>

#include "platform/async/error_hook.h"
#include "platform/async/glib_ptr.h"
#include "platform/async/offload.h"
#include "platform/log/log.h"
#include "platform/media/core_admission.h"
#include "platform/media/main_loop_wakeup.h"
#include "platform/media/media_address_policy.h"
#include "platform/media/media_error.h"
#include "platform/media/mpv_core.h"
#include "platform/text/text_trim.h"

namespace quorlen::media {

namespace {

// Passed along when observing and returned in reply_userdata. They may equal request numbers
// without harm, since handleEvent() reads them for property changes only.
enum ObservedProperty : std::uint64_t { kTimePos = 1, kDuration, kPause, kEofReached, kPausedForCache };

// Bounds one publishing pass: a handler that keeps changing the state from
// inside its own notification cannot hold the main loop.
constexpr int kMaxEmissionsPerPass = 64;

// Rounds to the nearest millisecond: 1.2346 s gives 1235. Negative, infinite and NaN values become
// 0, which also keeps llround() away from values it cannot represent.
std::chrono::milliseconds toMilliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Seconds with millisecond precision, independent of the locale.
std::string secondsText(std::chrono::milliseconds position) {
  // 1500 ms becomes "1.500". The buffer holds the largest millisecond count with room to spare.
  char buffer[32];
  const double seconds = static_cast<double>(position.count()) / 1000.0;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Returns 0 when the reply carries no entry id, which startLoad() takes as a refused source. The
// id is copied out because the event's data is valid only until the next mpv_wait_event().
std::int64_t playlistEntryId(const mpv_event& event) {
  auto* command = static_cast<const mpv_event_command*>(event.data);
  if (!command || command->result.format != MPV_FORMAT_NODE_MAP) return 0;
  const mpv_node_list* map = command->result.u.list;
  for (int i = 0; i < map->num; ++i) {
    if (std::string_view(map->keys[i]) == "playlist_entry_id" && map->values[i].format == MPV_FORMAT_INT64) {
      return map->values[i].u.int64;
    }
  }
  return 0;
}

// Audio and video output chatter says nothing about why a source failed.
bool explainsLoadFailure(std::string_view prefix) {
  return !(prefix.starts_with("ao") || prefix.starts_with("vo") || prefix == "cplayer" || prefix == "libmpv_render");
}

// The folder a captured frame is written to: made 0700 by GLib, so no other
// user can read the frame or put something else in its place. Removed with
// its file when the capture ends, however it ends.
class CapturedFrameFolder {
 public:
  CapturedFrameFolder() {
    glib::ErrorPtr error;
    auto made = glib::CharsPtr::adopt(g_dir_make_tmp("quorlen-frame-XXXXXX", error.out()));
    if (!made) {
      throw MediaError(MediaError::Kind::CommandFailed, std::string("No private folder for the captured frame: ") +
                                                            (error ? error->message : "unknown"));
    }
    folder_ = made.get();
  }
  // The exchange leaves the source's path empty for certain, which a plain move does not promise;
  // otherwise both destructors could remove the folder and the file would vanish before it is
  // read.
  CapturedFrameFolder(CapturedFrameFolder&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  CapturedFrameFolder& operator=(CapturedFrameFolder&&) = delete;
  ~CapturedFrameFolder() {
    if (folder_.empty()) return;
    // The error_code form does not throw for file system errors, which must not leave a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path file() const { return folder_ / "frame.jpg"; }

 private:
  std::filesystem::path folder_;
};

}  // namespace

// One pending outcome (an engine reply, a load) that coroutines await.
struct MpvPlayer::Completion {
  // The outcome is set once and the first one wins; a null error means success. Later finishes are
  // ignored, so callers need not check whether the outcome is already known.
  bool done = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  // Resumes the waiters inside this call, so their code may change or dispose the player before it
  // returns.
  void finish(std::exception_ptr failure) {
    if (done) return;
    done = true;
    error = failure;
    resumeWaiters();
  }

  // Resumes on a later main-loop pass, for teardown paths that must not run
  // their callers' code in the middle of it.
  static void finishLater(const std::shared_ptr<Completion>& completion, std::exception_ptr failure) {
    if (completion->done) return;
    // Marked done at once: whoever awaits from now on continues without suspending, while those
    // already parked are resumed from the idle. The idle's copy of the pointer keeps the
    // completion alive until then.
    completion->done = true;
    completion->error = failure;
    if (completion->waiters.empty()) return;
    Glib::signal_idle().connect_once([completion] { completion->resumeWaiters(); });
  }

  // One at a time: a resumed caller may destroy another waiter's frame, whose
  // awaiter then removes itself from the list.
  void resumeWaiters() {
    while (!waiters.empty()) {
      auto handle = waiters.front();
      waiters.erase(waiters.begin());
      handle.resume();
    }
  }
};

// Holds the completion alive while a coroutine waits on it, even after the player has dropped the
// request.
class MpvPlayer::CompletionAwaiter {
 public:
  explicit CompletionAwaiter(std::shared_ptr<Completion> completion) : completion_(std::move(completion)) {}
  CompletionAwaiter(CompletionAwaiter&& other) noexcept
      : completion_(std::move(other.completion_)), handle_(std::exchange(other.handle_, {})) {}
  CompletionAwaiter& operator=(CompletionAwaiter&&) = delete;
  // A coroutine destroyed while suspended takes its handle off the list here; otherwise the
  // completion would later resume a frame that no longer exists.
  ~CompletionAwaiter() {
    if (completion_ && handle_) std::erase(completion_->waiters, handle_);
  }

  bool await_ready() const noexcept { return completion_->done; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    completion_->waiters.push_back(handle);
  }
  void await_resume() {
    handle_ = {};
    if (completion_->error) std::rethrow_exception(completion_->error);
  }

 private:
  std::shared_ptr<Completion> completion_;
  std::coroutine_handle<> handle_;
};

std::shared_ptr<MpvPlayer> MpvPlayer::create(const PlayerSettings& settings, bool audioOnly) {
  auto player = std::shared_ptr<MpvPlayer>(new MpvPlayer(!audioOnly && settings.videoOutput == "libmpv"));
  MpvPlayer* raw = player.get();
  // A raw pointer is enough, as the player owns the wakeup and the handler does not run after the
  // wakeup is destroyed. A shared pointer would make the player keep itself alive.
  player->wakeup_ = std::make_unique<MainLoopWakeup>([raw] { raw->drainEvents(); });
  // While shutdowns of earlier cores lag behind, the core starts later; what
  // the player is asked meanwhile waits for it. A core that cannot start at
  // once throws here, as before.
  std::weak_ptr<MpvPlayer> weak = player;
  player->coreTicket_ = CoreAdmission::request([weak, settings, audioOnly] {
    // A start that is still waiting does not keep the player alive; a player gone or disposed by
    // then gets no core.
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    std::shared_ptr<MpvCore> core;
    try {
      core = MpvCore::start(settings, audioOnly);
    } catch (const MediaError& error) {
      // The ticket is assigned when request() returns, so without one this is still running inside
      // create() and the error belongs to its caller. With one, create() returned long ago and the
      // failure is reported through the player.
      if (!self->coreTicket_) throw;
      self->coreTicket_.reset();
      self->coreFailed(error.what());
      return;
    }
    self->coreTicket_.reset();
    self->attachCore(std::move(core));
  });
  return player;
}

void MpvPlayer::attachCore(std::shared_ptr<MpvCore> core) {
  core_ = std::move(core);
  CoreAdmission::taken();
  mpv_handle* handle = core_->handle();
  mpv_observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
  // These lines feed loadDetail_, which lets a load failure name its cause.
  mpv_request_log_messages(handle, "warn");
  // Runs on engine threads: it only queues the coalesced idle.
  mpv_set_wakeup_callback(handle, &MainLoopWakeup::notifyCallback, wakeup_.get());
  // The queued calls take the handle from core_, so they run after it is set, and in the order
  // they were asked for. From that point submit() sends directly and adds nothing to the queue.
  auto calls = std::move(pendingCalls_);
  pendingCalls_.clear();
  for (auto& call : calls) call();
  if (rendererLink_->renderer) rendererLink_->renderer->attachCore(core_);
  // Reads whatever the engine queued before the callback was in place.
  wakeup_->notify();
}

// No reply will come for what was queued, so the waiting requests and a load in progress fail
// here. All are finished later, so no caller's code runs in the middle of this.
void MpvPlayer::coreFailed(std::string text) {
  pendingCalls_.clear();
  const auto error = std::make_exception_ptr(MediaError(MediaError::Kind::EngineUnavailable, text));
  auto requests = std::move(requests_);
  requests_.clear();
  for (auto& [id, request] : requests) Completion::finishLater(request.completion, error);
  if (load_ == Load::Loading) {
    load_ = Load::Idle;
    playlist_.clear();
    if (loadDone_) Completion::finishLater(loadDone_, error);
  }
  // Finished without an error: captureJpegFrame() then looks at load_ again and fails by itself.
  if (frameShown_) Completion::finishLater(frameShown_, nullptr);
  reportError(std::move(text));
}

MpvPlayer::MpvPlayer(bool drawsThroughRenderer)
    : drawsThroughRenderer_(drawsThroughRenderer), rendererLink_(std::make_shared<MpvVideoRenderer::Link>()) {}

MpvPlayer::~MpvPlayer() { dispose(); }

// The order matters: the flag goes first so that calls made back into the player do nothing, the
// renderer leaves before the core, and the engine's callback is removed before the wakeup it
// points to is destroyed. Waiters are resumed from an idle, never from here. The destructor calls
// this too, and a second call returns at once.
void MpvPlayer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  coreTicket_.reset();
  pendingCalls_.clear();
  // The surface destroys its render context now: it must go before the core.
  if (rendererLink_->renderer) rendererLink_->renderer->invalidate();
  if (core_) {
    mpv_handle* handle = core_->handle();
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    // Silences the player at once, even while a renderer still holds the core.
    const char* stop[] = {"stop", nullptr};
    mpv_command_async(handle, 0, stop);
    CoreAdmission::released();
  }
  wakeup_.reset();
  const auto error = std::make_exception_ptr(MediaError(MediaError::Kind::Disposed, "The player was disposed"));
  for (auto& [id, request] : requests_) {
    if (request.completion) Completion::finishLater(request.completion, error);
  }
  requests_.clear();
  if (loadDone_) Completion::finishLater(loadDone_, error);
  if (frameShown_) Completion::finishLater(frameShown_, error);
  core_.reset();
}

async::Task<void> MpvPlayer::open(std::string url, bool play) {
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  try {
    MediaAddressPolicy::checkRemote(url);
  } catch (const MediaError& error) {
    reportError(error.what());
    throw;
  }
  // Made before the address is moved away; this form is what logs and errors show.
  std::string shown = MediaAddressPolicy::loggable(url);
  co_await CompletionAwaiter(startLoad(std::move(url), std::move(shown), play));
}

async::Task<void> MpvPlayer::openLocalFile(std::filesystem::path path, bool play) {
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  std::string text = path.string();
  std::error_code ec;
  if (text.empty() || !path.is_absolute()) {
    MediaError error(MediaError::Kind::Refused, "Refused local media path \"" + text + "\": it is not absolute");
    reportError(error.what());
    throw error;
  }
  // The error_code form answers false instead of throwing, so a path that cannot be examined takes
  // the same way as a missing one.
  if (!std::filesystem::is_regular_file(path, ec)) {
    MediaError error(MediaError::Kind::LoadFailed, "Cannot open " + text + ": no such file");
    reportError(error.what());
    throw error;
  }
  co_await CompletionAwaiter(startLoad(text, text, play));
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::startLoad(std::string source, std::string shown, bool play) {
  // The earlier opener gets Superseded from an idle. Its error names the old source, so this comes
  // before shownSource_ is replaced.
  if (loadDone_ && !loadDone_->done) {
    Completion::finishLater(
        loadDone_, std::make_exception_ptr(MediaError(MediaError::Kind::Superseded,
                                                      "Opening " + shownSource_ + " was replaced by another source")));
  }
  // Callbacks of earlier loads and seeks compare their number with this one and leave the new
  // source alone.
  ++generation_;
  load_ = Load::Loading;
  // 0 means the engine has not yet named the entry of this source. Until it does, file-loaded and
  // end-of-file events are ignored, as they may belong to the source being replaced.
  expectedEntry_ = 0;
  failure_.reset();
  loadDetail_.clear();
  ready_ = false;
  eofReached_ = false;
  pausedForCache_ = false;
  timePos_.reset();
  duration_.reset();
  pendingSeek_.reset();
  pendingSeekQueued_ = false;
  restartOnLoad_ = false;
  // Set here as well as in the engine, so snapshot() is right before the engine's own report
  // arrives.
  pause_ = !play;
  playlist_ = {source};
  shownSource_ = std::move(shown);
  log::debug("media: opening " + shownSource_);

  // Sent before the load, so the new source starts in the wanted state and does not play for a
  // moment when it should be paused.
  setFlag("pause", !play);
  loadDone_ = std::make_shared<Completion>();
  awaitNextFrame();
  const auto generation = generation_;
  std::vector<std::string> args{"loadfile", std::move(source), "replace"};
  // The reply means the source was queued, not loaded. It supplies the entry id, and the load
  // itself ends later in MPV_EVENT_FILE_LOADED or finishFailedLoad().
  command(std::move(args), [this, generation](const mpv_event& reply) {
    if (generation != generation_) return;
    if (reply.error < 0) {
      failLoad(mpv_error_string(reply.error));
      return;
    }
    expectedEntry_ = playlistEntryId(reply);
    if (expectedEntry_ == 0) failLoad("the engine did not accept the source");
  });
  // The reset state is published on the next pass, never from inside open().
  wakeup_->notify();
  return loadDone_;
}

async::Task<void> MpvPlayer::play() {
  if (disposed_) co_return;
  try {
    // At the end the engine stays on the last frame (keep-open), where unpausing alone has nothing
    // left to play; so it goes back to 0 first.
    if (published_.completed) {
      std::vector<std::string> args{"seek", "0", "absolute"};
      co_await CompletionAwaiter(command(std::move(args)));
    }
    co_await CompletionAwaiter(setFlag("pause", false));
  } catch (const MediaError& error) {
    // A player disposed during the wait counts as an operation that does nothing; other failures
    // reach the caller. The same rule ends pause(), seek(), setVolume() and setPlaylistMode().
    if (error.kind() != MediaError::Kind::Disposed) throw;
  }
}

async::Task<void> MpvPlayer::pause() {
  if (disposed_) co_return;
  try {
    co_await CompletionAwaiter(setFlag("pause", true));
  } catch (const MediaError& error) {
    if (error.kind() != MediaError::Kind::Disposed) throw;
  }
}

async::Task<void> MpvPlayer::seek(Milliseconds position) {
  if (disposed_) co_return;
  try {
    // If the load fails or is superseded, its error ends this seek too.
    if (load_ == Load::Loading) co_await CompletionAwaiter(loadDone_);
    // Looked at again after the wait, because another open may have begun in the meantime.
    if (load_ != Load::Loaded) co_return;
    const Milliseconds target = std::max(position, Milliseconds(0));
    std::vector<std::string> args{"seek", secondsText(target), "absolute"};
    awaitNextFrame();
    // Kept aside because a later seek or open puts another completion in frameShown_, and a
    // refusal must finish the one made for this seek.
    auto shown = frameShown_;
    pendingSeek_ = target;
    // Stays false until the engine accepts this seek, so a playback restart caused by an earlier
    // one does not clear the target.
    pendingSeekQueued_ = false;
    const auto generation = generation_;
    try {
      co_await CompletionAwaiter(command(std::move(args), [this, generation, target](const mpv_event& reply) {
        // The target is compared so that an older reply leaves a newer seek alone: after seeks to
        // 5000 and then 8000, the reply to the first finds 8000 pending and changes nothing.
        if (generation == generation_ && pendingSeek_ == target) pendingSeekQueued_ = reply.error >= 0;
        if (reply.error < 0 && pendingSeek_ == target) pendingSeek_.reset();
      }));
    } catch (const MediaError&) {
      // A refused seek shows no new frame.
      Completion::finishLater(shown, nullptr);
      throw;
    }
  } catch (const MediaError& error) {
    if (error.kind() != MediaError::Kind::Disposed) throw;
  }
}

async::Task<void> MpvPlayer::setVolume(double volume) {
  // Tested before clamping, since std::clamp() lets NaN through: its comparisons are all false. A
  // volume of 130 becomes 100 and -5 becomes 0.
  if (std::isnan(volume)) throw MediaError(MediaError::Kind::InvalidArgument, "The volume is not a number");
  if (disposed_) co_return;
  volume_ = std::clamp(volume, 0.0, 100.0);
  try {
    co_await CompletionAwaiter(setDouble("volume", volume_));
  } catch (const MediaError& error) {
    if (error.kind() != MediaError::Kind::Disposed) throw;
  }
}

async::Task<void> MpvPlayer::setPlaylistMode(PlaylistMode mode) {
  if (disposed_) co_return;
  playlistMode_ = mode;
  try {
    co_await CompletionAwaiter(setString("loop-file", mode == PlaylistMode::Repeat ? "inf" : "no"));
  } catch (const MediaError& error) {
    if (error.kind() != MediaError::Kind::Disposed) throw;
  }
}

async::Task<std::vector<std::uint8_t>> MpvPlayer::captureJpegFrame() {
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  if (load_ != Load::Loaded)
    throw MediaError(MediaError::Kind::CommandFailed, "No picture to capture: nothing is open");
  // The engine encodes the frame it shows (without subtitles) itself and
  // writes it from its own thread; only the read-back is ours.
  // Right after an open or a seek the engine has no picture yet.
  while (frameShown_ && !frameShown_->done) {
    // Held in a copy and tried in a loop: an open or a seek during the wait finishes this
    // completion and installs a new one, which then has to be awaited as well.
    auto pending = frameShown_;
    co_await CompletionAwaiter(pending);
  }
  // The wait also ends when a load fails, so its end does not prove that there is a picture.
  if (disposed_) throw MediaError(MediaError::Kind::Disposed, "The player was disposed");
  if (load_ != Load::Loaded)
    throw MediaError(MediaError::Kind::CommandFailed, "No picture to capture: nothing is open");
  CapturedFrameFolder folder;
  std::vector<std::string> args{"screenshot-to-file", folder.file().string(), "video"};
  co_await CompletionAwaiter(command(std::move(args)));
  // The folder moves into the closure, so the file exists for as long as the reading needs it and
  // goes away with the closure.
  auto readBack = [folder = std::move(folder)]() {
    std::ifstream in(folder.file(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
  };
  std::vector<std::uint8_t> bytes = co_await async::offload(std::move(readBack));
  // A file that is missing or cannot be read gives no bytes and fails here too.
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    throw MediaError(MediaError::Kind::CommandFailed, "The media engine wrote no JPEG frame");
  }
  co_return bytes;
}

std::unique_ptr<VideoRenderer> MpvPlayer::createVideoRenderer(VideoRenderer::Api api) {
  // One renderer at a time: while the link still names one, a second request gets null.
  if (disposed_ || !drawsThroughRenderer_ || rendererLink_->renderer) return nullptr;
  // core_ may still be null here; attachCore() hands the core over once it has started.
  auto renderer = std::make_unique<MpvVideoRenderer>(core_, rendererLink_, api);
  restartAfterOutputSwitch();
  return renderer;
}

// Switching the video output of an open source makes the engine re-read the
// video track with a seek of its own, and that seek can leave the demuxer
// waiting for a read request that never comes (most often when the whole
// clip was already read): no picture, position held at zero. A seek of ours
// to where playback stands starts the source again on the new output. An
// output switched before the tracks were chosen needs none, but from here
// the engine's progress through an opening is unknown, so that case seeks
// once the source is loaded.
void MpvPlayer::restartAfterOutputSwitch() {
  if (load_ == Load::Loading) {
    restartOnLoad_ = true;
    return;
  }
  if (load_ != Load::Loaded) return;
  // A seek asked for and not yet done wins: the engine keeps only the last.
  const Milliseconds target = pendingSeek_.value_or(timePos_ ? toMilliseconds(*timePos_) : Milliseconds(0));
  // With no seek pending and playback at 12.3456 s the target is "12.346"; with a seek to 8000
  // pending it is "8.000". Exact, because playback should go on from that spot and not from a
  // nearby keyframe.
  std::vector<std::string> args{"seek", secondsText(target), "absolute+exact"};
  command(std::move(args));
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::command(std::vector<std::string> args,
                                                          std::function<void(const mpv_event&)> onReply) {
  std::string what = args.front();
  // The strings live in the closure because the call may run much later, when the core starts. The
  // pointer array is built at that moment and ends in null, as libmpv expects; libmpv copies the
  // arguments before it returns.
  return submit(std::move(what), std::move(onReply), [args = std::move(args)](mpv_handle* handle, std::uint64_t id) {
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return mpv_command_async(handle, id, argv.data());
  });
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::setFlag(const char* name, bool value) {
  // The name is kept as a pointer, so it must outlive a queued call; the callers pass literals.
  // The address of a local value is fine, since libmpv copies it during the call.
  return submit(name, {}, [name, value](mpv_handle* handle, std::uint64_t id) {
    int flag = value ? 1 : 0;
    return mpv_set_property_async(handle, id, name, MPV_FORMAT_FLAG, &flag);
  });
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::setDouble(const char* name, double value) {
  return submit(name, {}, [name, value](mpv_handle* handle, std::uint64_t id) mutable {
    return mpv_set_property_async(handle, id, name, MPV_FORMAT_DOUBLE, &value);
  });
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::setString(const char* name, const std::string& value) {
  return submit(name, {}, [name, value](mpv_handle* handle, std::uint64_t id) {
    const char* text = value.c_str();
    return mpv_set_property_async(handle, id, name, MPV_FORMAT_STRING, &text);
  });
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::submit(std::string what,
                                                         std::function<void(const mpv_event&)> onReply,
                                                         std::function<int(mpv_handle*, std::uint64_t)> call) {
  const auto id = nextRequestId_++;
  // The request is recorded after it is sent, yet its reply cannot be missed: replies are read by
  // drainEvents() on the main loop, not while this runs.
  if (core_) return track(id, call(core_->handle(), id), std::move(what), std::move(onReply));
  // Sent in order once the core has started; refused then, it fails then.
  auto completion = track(id, 0, what, std::move(onReply));
  pendingCalls_.push_back([this, id, what = std::move(what), call = std::move(call)] {
    const int rc = call(core_->handle(), id);
    if (rc >= 0) return;
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    auto refused = it->second.completion;
    requests_.erase(it);
    Completion::finishLater(
        refused, std::make_exception_ptr(MediaError(MediaError::Kind::CommandFailed,
                                                    "The media engine refused " + what + ": " + mpv_error_string(rc))));
  });
  return completion;
}

std::shared_ptr<MpvPlayer::Completion> MpvPlayer::track(std::uint64_t id, int rc, std::string what,
                                                        std::function<void(const mpv_event&)> onReply) {
  auto completion = std::make_shared<Completion>();
  // A request refused on the spot gets no reply, so it is not recorded; its completion is already
  // done, and awaiting it throws at once.
  if (rc < 0) {
    completion->finish(std::make_exception_ptr(
        MediaError(MediaError::Kind::CommandFailed, "The media engine refused " + what + ": " + mpv_error_string(rc))));
    return completion;
  }
  requests_.emplace(id, Request{std::move(what), completion, std::move(onReply)});
  return completion;
}

void MpvPlayer::drainEvents() {
  // A handler may drop the last reference to this player while it runs.
  auto self = weak_from_this().lock();
  // The lock fails once the player is being destroyed.
  if (!self) return;
  // Checked again for each event, because a handler may dispose the player, which also drops the
  // core. The zero timeout below keeps the main loop from waiting.
  while (!disposed_ && core_) {
    mpv_event* event = mpv_wait_event(core_->handle(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    async::guardCallback("media player event", [&] {
      handleEvent(*event);
      // Published after each event, so a state that lasts for a single event still reaches the
      // listeners instead of being merged with the next.
      if (!disposed_) publish();
    });
  }
  // Load failures are reported once the log lines that explain them, which
  // the engine queues after the failure itself, have been read.
  if (!disposed_) finishFailedLoad();
  if (!disposed_) publish();
}

void MpvPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: {
      auto it = requests_.find(event.reply_userdata);
      if (it == requests_.end()) break;
      // Taken out of the map before anything is called: the callback and the resumed waiters may
      // submit new requests, which would invalidate the iterator.
      Request request = std::move(it->second);
      requests_.erase(it);
      // Runs before the waiters are resumed, so they find the player's fields already up to date.
      if (request.onReply) request.onReply(event);
      if (event.error < 0) {
        log::debug("media: " + request.what + " failed: " + mpv_error_string(event.error));
        request.completion->finish(std::make_exception_ptr(
            MediaError(MediaError::Kind::CommandFailed,
                       "The media engine refused " + request.what + ": " + mpv_error_string(event.error))));
      } else {
        request.completion->finish(nullptr);
      }
      break;
    }
    case MPV_EVENT_START_FILE:
      startedEntry_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      break;
    case MPV_EVENT_FILE_LOADED:
      // The entry ids must match, so a late event of a replaced source does not complete the new
      // load. A load already marked as failed is left to finishFailedLoad().
      if (load_ == Load::Loading && expectedEntry_ != 0 && startedEntry_ == expectedEntry_ && !failure_) {
        // Copied because publish() may run a handler that opens another source and replaces
        // loadDone_. That open marks this completion as superseded, and the finish below then does
        // nothing. Publishing first means the listeners hear of the new state before the opener
        // continues.
        auto done = loadDone_;
        load_ = Load::Loaded;
        if (std::exchange(restartOnLoad_, false)) restartAfterOutputSwitch();
        publish();
        if (!disposed_) done->finish(nullptr);
      }
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      if (load_ != Load::Loaded) break;
      // Playback has restarted after an accepted seek, so its target is reached and no longer
      // needs to be repeated on an output switch.
      if (pendingSeekQueued_) {
        pendingSeek_.reset();
        pendingSeekQueued_ = false;
      }
      // From here the source has something to show: snapshot() stops reporting it as buffering,
      // unless the cache runs dry, and may report it as playing.
      ready_ = true;
      if (rendererLink_->renderer) rendererLink_->renderer->videoReady();
      if (frameShown_) Completion::finishLater(frameShown_, nullptr);
      break;
    case MPV_EVENT_END_FILE: {
      auto* end = static_cast<const mpv_event_end_file*>(event.data);
      // Replacing a source ends the old entry too; that end says nothing about the current one.
      if (expectedEntry_ == 0 || end->playlist_entry_id != expectedEntry_) break;
      if (end->reason == MPV_END_FILE_REASON_ERROR) {
        failLoad(mpv_error_string(end->error));
      } else if (end->reason == MPV_END_FILE_REASON_EOF) {
        eofReached_ = true;
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      auto* property = static_cast<const mpv_event_property*>(event.data);
      // A property that is unavailable arrives without a value: time and duration become empty,
      // the end and cache flags false, while pause keeps its last known value.
      const bool isDouble = property->format == MPV_FORMAT_DOUBLE;
      const bool flag = property->format == MPV_FORMAT_FLAG && *static_cast<int*>(property->data) != 0;
      switch (event.reply_userdata) {
        case kTimePos:
          timePos_ = isDouble ? std::optional(*static_cast<double*>(property->data)) : std::nullopt;
          break;
        case kDuration:
          duration_ = isDouble ? std::optional(*static_cast<double*>(property->data)) : std::nullopt;
          break;
        case kPause:
          if (property->format == MPV_FORMAT_FLAG) pause_ = flag;
          break;
        case kEofReached:
          eofReached_ = flag;
          break;
        case kPausedForCache:
          pausedForCache_ = flag;
          break;
        default:
          break;
      }
      break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
      auto* message = static_cast<const mpv_event_log_message*>(event.data);
      const std::string text = MediaAddressPolicy::scrub(text::trimBlanks(message->text));
      if (text.empty()) break;
      // The first explaining line of a load is kept, as later ones tend to be consequences of it.
      // It is scrubbed above because it ends up in the error text.
      if (load_ == Load::Loading && loadDetail_.empty() && explainsLoadFailure(message->prefix)) loadDetail_ = text;
      const std::string line = std::string("mpv [") + message->prefix + "] " + text;
      if (message->log_level <= MPV_LOG_LEVEL_ERROR) {
        log::warning(line);
      } else {
        log::debug(line);
      }
      break;
    }
    default:
      break;
  }
}

void MpvPlayer::awaitNextFrame() {
  // Whoever waited for an earlier frame looks again and finds this one.
  if (frameShown_) Completion::finishLater(frameShown_, nullptr);
  frameShown_ = std::make_shared<Completion>();
}

void MpvPlayer::failLoad(std::string reason) {
  // The first reason stays; this merely notes it, and drainEvents() reports it once the queue is
  // empty.
  if (!failure_) failure_ = std::move(reason);
}

void MpvPlayer::finishFailedLoad() {
  if (!failure_) return;
  // The engine's log line is preferred to its error code, which is often too general to tell the
  // cause.
  const std::string text = "Cannot open " + shownSource_ + ": " + (loadDetail_.empty() ? *failure_ : loadDetail_);
  failure_.reset();
  load_ = Load::Idle;
  ready_ = false;
  timePos_.reset();
  duration_.reset();
  playlist_.clear();
  // Copied before publishing, since an error handler may open another source. For a source that
  // broke after it had loaded this completion is already done, and the signal alone tells of the
  // failure.
  auto done = loadDone_;
  if (frameShown_) Completion::finishLater(frameShown_, nullptr);
  errors_.push_back(text);
  publish();
  if (!disposed_ && done) done->finish(std::make_exception_ptr(MediaError(MediaError::Kind::LoadFailed, text)));
}

void MpvPlayer::reportError(std::string text) {
  log::warning("media: " + text);
  // Queued, not emitted, so listeners are never called from inside the operation that failed;
  // publish() sends it on a later pass.
  errors_.push_back(std::move(text));
  if (wakeup_) wakeup_->notify();
}

MpvPlayer::State MpvPlayer::snapshot() const {
  State state;
  // A loaded source counts as buffering until its first playback restart, so opening goes from
  // loading to showing without a gap. A paused source can be buffering as well.
  state.buffering = load_ == Load::Loading || (load_ == Load::Loaded && (!ready_ || pausedForCache_));
  state.playing = ready_ && !pause_;
  state.completed = ready_ && eofReached_;
  state.position = load_ == Load::Loaded && timePos_ ? toMilliseconds(*timePos_) : Milliseconds(0);
  // The duration shows as soon as the engine knows it, even while loading; the position stays 0
  // until the source is loaded.
  state.duration = load_ != Load::Idle && duration_ ? toMilliseconds(*duration_) : Milliseconds(0);
  return state;
}

// Emits one change at a time and looks again: handlers may pause, seek, open
// or dispose from inside a notification, and later ones must see that.
void MpvPlayer::publish() {
  for (int i = 0; i < kMaxEmissionsPerPass && !disposed_; ++i) {
    // Taken afresh for each emission. What is announced is recorded before the signal goes out, so
    // a nested publish() does not repeat it. Duration comes before position, so listeners know the
    // new length when the position arrives; errors wait until the state is settled.
    const State now = snapshot();
    if (now.duration != published_.duration) {
      published_.duration = now.duration;
      signalDuration().emit(now.duration);
    } else if (now.position != published_.position) {
      published_.position = now.position;
      signalPosition().emit(now.position);
    } else if (now.buffering != published_.buffering) {
      published_.buffering = now.buffering;
      signalBuffering().emit(now.buffering);
    } else if (now.playing != published_.playing) {
      published_.playing = now.playing;
      signalPlaying().emit(now.playing);
    } else if (now.completed != published_.completed) {
      published_.completed = now.completed;
      signalCompleted().emit(now.completed);
    } else if (!errors_.empty()) {
      const std::string text = std::move(errors_.front());
      errors_.pop_front();
      signalError().emit(text);
    } else {
      return;
    }
  }
  // Reached after 64 emissions in one pass; what is left goes out on a later pass, after the main
  // loop has had its turn.
  if (!disposed_ && wakeup_) wakeup_->notify();
}

}  // namespace quorlen::media
