/*
 * Reads and sets the playback volume and mute state of an ALSA card without blocking the main
 * loop. Each public call packs its mixer work into a closure, which WorkerJob runs on a worker
 * thread under the mixer's mutex before the coroutine resumes on the main loop. A call that
 * succeeds starts the watch: it waits on the mixer's descriptors in the main loop, handles the
 * events on a worker and reports a state that differs from the last one seen. A failed read or
 * write of the control closes the mixer, and the next volume or mute call opens it again.
 */
#include "platform/services/alsa_system_volume.h"

// alsa/error.h declares snd_lib_error_set_local outside its extern "C" block.
extern "C" {
#include <alsa/asoundlib.h>
}
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <cstdarg>
#include <mutex>
#include <vector>

#include <gio/gio.h>
#include <glib-unix.h>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"
#include "platform/services/service_unavailable.h"

namespace quorlen::services {

namespace {

constexpr const char* kService = "System volume";

// Runs `job` on a GIO worker thread and resumes on the main loop with its
// result or exception. A job cannot be stopped: when the awaiting task is
// gone the job still finishes and its result is dropped, so everything the
// job touches must be owned by its closure.
template <typename T>
class WorkerJob {
 public:
  // Shared by the awaiter and the GTask, so a job that outlives its awaiter still has somewhere to
  // write its result.
  struct State {
    std::function<T()> job;
    std::coroutine_handle<> handle;
    std::optional<T> value;
    std::exception_ptr error;
  };
  using Holder = std::shared_ptr<State>;

  // By rvalue reference: a by-value parameter would be one more temporary in
  // the co_await expression, which g++ 12 may destroy twice.
  explicit WorkerJob(std::function<T()>&& job) : state_(std::make_shared<State>()) { state_->job = std::move(job); }
  WorkerJob(WorkerJob&& other) noexcept : state_(std::move(other.state_)) {}
  WorkerJob& operator=(WorkerJob&&) = delete;
  ~WorkerJob() {
    // Tells finished() that nobody waits any more; resuming a destroyed coroutine would be
    // undefined. A moved-from job has no state to clear.
    if (state_) state_->handle = {};
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    state_->handle = handle;
    // Two holders keep the state alive: this one is freed by finished(), the task data below by
    // GTask's own destroy callback.
    auto task = glib::ObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, &WorkerJob::finished, new Holder(state_)));
    g_task_set_task_data(
        task.get(), new Holder(state_), +[](gpointer data) { delete static_cast<Holder*>(data); });
    g_task_run_in_thread(task.get(), &WorkerJob::run);
  }
  T await_resume() {
    // Runs on the main loop after the worker is done, so value and error need no lock. Without an
    // error, value is set.
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  static void run(GTask* task, gpointer, gpointer data, GCancellable*) {
    State& state = **static_cast<Holder*>(data);
    try {
      state.value = state.job();
    } catch (...) {
      // An exception must not leave the thread function and pass through GLib's C frames; it is
      // carried over to await_resume().
      state.error = std::current_exception();
    }
    // The boolean means nothing by itself: returning it is what makes GTask call finished() on the
    // main loop.
    g_task_return_boolean(task, TRUE);
  }
  static void finished(GObject*, GAsyncResult*, gpointer data) {
    std::unique_ptr<Holder> hold(static_cast<Holder*>(data));
    // The handle is taken out before resuming, because the coroutine may destroy its awaiter while
    // it runs; `hold` keeps the state alive until then.
    if (auto handle = std::exchange((*hold)->handle, {})) handle.resume();
  }

  Holder state_;
};

// Resumes when any of the descriptors is ready (or broken).
class DescriptorsReady {
 public:
  explicit DescriptorsReady(std::vector<pollfd>&& fds) : fds_(std::move(fds)) {}
  DescriptorsReady(DescriptorsReady&& other) noexcept : fds_(std::move(other.fds_)) {}
  DescriptorsReady& operator=(DescriptorsReady&&) = delete;
  ~DescriptorsReady() { removeSources(); }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    for (const auto& fd : fds_) {
      // GLib defines its condition bits with the values of poll(), so the events ALSA asks for can
      // be passed on unchanged.
      auto condition = GIOCondition(fd.events | G_IO_ERR | G_IO_HUP | G_IO_NVAL);
      sources_.push_back(g_unix_fd_add(fd.fd, condition, &DescriptorsReady::ready, this));
    }
  }
  void await_resume() noexcept {}

 private:
  static gboolean ready(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<DescriptorsReady*>(data);
    // This source goes away by its return value, the others here.
    self->removeSources(g_source_get_id(g_main_current_source()));
    // Resuming can destroy this awaiter, so nothing of `self` may be used afterwards. The source
    // list is already empty by then, and the destructor leaves the running source alone.
    self->handle_.resume();
    return G_SOURCE_REMOVE;
  }
  void removeSources(guint except = 0) {
    for (guint id : sources_) {
      if (id != except) g_source_remove(id);
    }
    sources_.clear();
  }

  std::vector<pollfd> fds_;
  std::vector<guint> sources_;
  std::coroutine_handle<> handle_;
};

// ALSA reports problems by printing to stderr; on our worker threads they go
// to the debug log instead.
void alsaMessage(const char* file, int line, const char* function, int, const char* format, va_list args) {
  char text[512];
  // Longer messages are cut to 511 characters and the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  log::debug(std::string("ALSA: ") + text + " (" + (file ? file : "?") + ":" + std::to_string(line) + " " +
             (function ? function : "") + ")");
}

// The handler is set for the calling thread only, so an instance must be created and destroyed on
// the same worker thread, as a local variable.
class AlsaMessagesToLog {
 public:
  AlsaMessagesToLog() : previous_(snd_lib_error_set_local(&alsaMessage)) {}
  ~AlsaMessagesToLog() { snd_lib_error_set_local(previous_); }
  AlsaMessagesToLog(const AlsaMessagesToLog&) = delete;
  AlsaMessagesToLog& operator=(const AlsaMessagesToLog&) = delete;

 private:
  snd_local_error_handler_t previous_;
};

std::string alsaError(int err) { return snd_strerror(err); }

}  // namespace

// Shared with worker jobs; every member function runs on a worker thread
// with `mutex` held.
struct AlsaSystemVolume::Mixer {
  explicit Mixer(std::string cardName) : card(std::move(cardName)) {}
  ~Mixer() { close(); }

  std::mutex mutex;
  std::string card;
  snd_mixer_t* handle = nullptr;
  snd_mixer_elem_t* element = nullptr;

  void close() {
    if (handle) snd_mixer_close(handle);
    handle = nullptr;
    // The element belongs to the mixer handle and dangles once that is closed, so both are reset
    // together.
    element = nullptr;
  }

  [[noreturn]] void unavailable(const std::string& what, int err) {
    // Closing first leaves no half-open mixer behind, so the next ensureOpen() starts from the
    // beginning.
    close();
    throw ServiceUnavailable(kService, what + " (" + card + ": " + alsaError(err) + ")");
  }

  void ensureOpen() {
    if (handle) return;
    AlsaMessagesToLog quiet;
    int err = snd_mixer_open(&handle, 0);
    if (err < 0) {
      // Nothing was opened, so close() inside unavailable() must find no handle.
      handle = nullptr;
      unavailable("cannot open the mixer", err);
    }
    if ((err = snd_mixer_attach(handle, card.c_str())) < 0) unavailable("no sound card", err);
    if ((err = snd_mixer_selem_register(handle, nullptr, nullptr)) < 0) unavailable("cannot read the mixer", err);
    if ((err = snd_mixer_load(handle)) < 0) unavailable("cannot read the mixer", err);
    // Event handling must never wait for the next event.
    snd_hctl_t* hctl = nullptr;
    if (snd_mixer_get_hctl(handle, card.c_str(), &hctl) == 0) snd_hctl_nonblock(hctl, 1);

    snd_mixer_selem_id_t* id = nullptr;
    // Stack memory, released when this function returns; there is nothing to free on the paths
    // below.
    snd_mixer_selem_id_alloca(&id);
    // Master wins when both exist. A control that has the name but no playback volume is passed
    // over.
    for (const char* name : {"Master", "PCM"}) {
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_selem_id_set_name(id, name);
      snd_mixer_elem_t* candidate = snd_mixer_find_selem(handle, id);
      if (candidate && snd_mixer_selem_has_playback_volume(candidate)) {
        element = candidate;
        return;
      }
    }
    // With the handle left set, the next ensureOpen() would return early with a null element.
    close();
    throw ServiceUnavailable(kService, "the sound card " + card + " has no Master or PCM volume control");
  }

  // A failing call after a successful open means the card went away.
  void check(int err, const char* what) {
    if (err < 0) unavailable(what, err);
  }

  // Averages the channels the control has and maps the result onto 0..1. With a range of 0 to 87
  // and channels at 40 and 47, the average is 43.5 and the volume 0.5.
  double volume() {
    ensureOpen();
    long min = 0, max = 0;
    check(snd_mixer_selem_get_playback_volume_range(element, &min, &max), "cannot read the volume range");
    // Guards the division below. The mixer stays open, since this is a property of the control and
    // not a lost card.
    if (max <= min) throw ServiceError(kService, "the volume control has an empty range");
    long sum = 0;
    int channels = 0;
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
      auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
      if (!snd_mixer_selem_has_playback_channel(element, channel)) continue;
      long value = 0;
      check(snd_mixer_selem_get_playback_volume(element, channel, &value), "cannot read the volume");
      sum += value;
      ++channels;
    }
    if (channels == 0) throw ServiceError(kService, "the volume control has no playback channel");
    const double average = static_cast<double>(sum) / channels;
    return std::clamp((average - min) / static_cast<double>(max - min), 0.0, 1.0);
  }

  void setVolume(double volume) {
    ensureOpen();
    long min = 0, max = 0;
    check(snd_mixer_selem_get_playback_volume_range(element, &min, &max), "cannot read the volume range");
    // Rounds to the nearest hardware step, so a volume read back can differ slightly: 0.5 on a
    // range of 0 to 87 becomes step 44, which reads as about 0.506.
    const long raw = min + std::lround(volume * static_cast<double>(max - min));
    check(snd_mixer_selem_set_playback_volume_all(element, raw), "cannot set the volume");
  }

  bool hasSwitch() {
    ensureOpen();
    return snd_mixer_selem_has_playback_switch(element);
  }

  bool muted() {
    if (!hasSwitch()) throw ServiceError(kService, "the volume control has no mute switch");
    int on = 1;
    check(snd_mixer_selem_get_playback_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on), "cannot read the mute state");
    // ALSA's switch is 1 when sound passes, the reverse of muted. Front left stands for the whole
    // control, which fits setMuted() switching all channels together.
    return !on;
  }

  void setMuted(bool mute) {
    if (!hasSwitch()) throw ServiceError(kService, "the volume control has no mute switch");
    check(snd_mixer_selem_set_playback_switch_all(element, mute ? 0 : 1), "cannot set the mute state");
  }

  std::vector<pollfd> descriptors() {
    // Does not open the mixer: an empty list is how watch() learns that it is closed.
    if (!handle) return {};
    const int count = snd_mixer_poll_descriptors_count(handle);
    if (count <= 0) return {};
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int filled = snd_mixer_poll_descriptors(handle, fds.data(), static_cast<unsigned>(count));
    // Keeps only the entries ALSA filled in; an error code counts as none.
    fds.resize(static_cast<size_t>(std::max(filled, 0)));
    return fds;
  }

  // Reads pending events; nullopt once the mixer is gone.
  std::optional<std::pair<double, bool>> handleEvents() {
    if (!handle) return std::nullopt;
    AlsaMessagesToLog quiet;
    const int err = snd_mixer_handle_events(handle);
    // The handle is non-blocking, so -EAGAIN only says that no event is waiting.
    if (err < 0 && err != -EAGAIN) {
      log::info("System volume: mixer closed (" + alsaError(err) + ")");
      close();
      return std::nullopt;
    }
    // Handling the events has brought ALSA's cached values up to date, so the state is read only
    // now.
    const double v = volume();
    // A control without a switch counts as not muted here, where muted() alone would throw and end
    // the watch.
    const bool m = hasSwitch() && muted();
    return std::make_pair(v, m);
  }
};

AlsaSystemVolume::AlsaSystemVolume(std::string card) : mixer_(std::make_shared<Mixer>(std::move(card))) {}

AlsaSystemVolume::~AlsaSystemVolume() = default;

async::Task<double> AlsaSystemVolume::getVolume() {
  // The closure holds its own reference to the mixer, so the job can finish after this object is
  // gone.
  std::function<double()> job = [mixer = mixer_] {
    std::lock_guard lock(mixer->mutex);
    return mixer->volume();
  };
  const double volume = co_await WorkerJob<double>(std::move(job));
  // Reached only when the job did not throw, so the mixer has been opened and has descriptors to
  // offer.
  startWatching();
  co_return volume;
}

async::Task<void> AlsaSystemVolume::setVolume(double volume) {
  // Must come before the clamp, which would let NaN through to the rounding in the mixer.
  if (std::isnan(volume)) throw ServiceError(kService, "the volume is not a number");
  volume = std::clamp(volume, 0.0, 1.0);
  // The returned true is a placeholder, as WorkerJob needs a value to store.
  std::function<bool()> job = [mixer = mixer_, volume] {
    std::lock_guard lock(mixer->mutex);
    mixer->setVolume(volume);
    return true;
  };
  co_await WorkerJob<bool>(std::move(job));
  startWatching();
}

async::Task<bool> AlsaSystemVolume::isMuted() {
  std::function<bool()> job = [mixer = mixer_] {
    std::lock_guard lock(mixer->mutex);
    return mixer->muted();
  };
  const bool muted = co_await WorkerJob<bool>(std::move(job));
  startWatching();
  co_return muted;
}

async::Task<void> AlsaSystemVolume::setMuted(bool muted) {
  std::function<bool()> job = [mixer = mixer_, muted] {
    std::lock_guard lock(mixer->mutex);
    mixer->setMuted(muted);
    return true;
  };
  co_await WorkerJob<bool>(std::move(job));
  startWatching();
}

void AlsaSystemVolume::startWatching() {
  // Keeps to one watch at a time. The flag is touched only on the main loop and needs no lock.
  if (watching_) return;
  watching_ = true;
  scope_.spawn(watch());
}

// Each round asks for the descriptors again, as the mixer may have been closed or reopened since
// the last one. The mutex is held only inside the two jobs, never during the wait, so volume calls
// can run meanwhile.
async::Task<void> AlsaSystemVolume::watch() {
  try {
    for (;;) {
      std::function<std::vector<pollfd>()> describe = [mixer = mixer_] {
        std::lock_guard lock(mixer->mutex);
        return mixer->descriptors();
      };
      auto fds = co_await WorkerJob<std::vector<pollfd>>(std::move(describe));
      if (fds.empty()) break;
      co_await DescriptorsReady(std::move(fds));
      std::function<std::optional<std::pair<double, bool>>()> handle = [mixer = mixer_] {
        std::lock_guard lock(mixer->mutex);
        return mixer->handleEvents();
      };
      auto state = co_await WorkerJob<std::optional<std::pair<double, bool>>>(std::move(handle));
      if (!state) break;
      // Events can arrive without a change in volume or mute. The first state read has nothing to
      // compare with and is reported.
      if (lastState_ && *lastState_ == *state) continue;
      lastState_ = state;
      // A listener may destroy this object.
      auto alive = lifetime_.weak();
      emitChanged(state->first, state->second);
      // Once the object is destroyed no member may be touched, not even the flag reset at the end.
      if (!alive.alive()) co_return;
    }
  } catch (const ServiceError& e) {
    log::info(std::string("System volume: stopped watching: ") + e.what());
  }
  // The next successful call (reopening the mixer) starts a new watch.
  watching_ = false;
}

}  // namespace quorlen::services
