/*
 * Implements timers on the GLib main loop and the awaiters built on them. The system clock maps
 * each id to a GLib source and a callback; Timer adds ownership and repetition on top of the
 * one-shot schedule(), and SleepAwaiter resumes a coroutine from it. YieldAwaiter uses an idle
 * source directly. Throughout, bookkeeping is cleared before user code runs, because that code may
 * cancel or destroy the very object that called it.
 */
#include "platform/async/clock.h"

#include <unordered_map>

#include <glib.h>

#include "platform/async/error_hook.h"

namespace quorlen::async {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }

  TimerId schedule(Milliseconds delay, std::function<void()> callback) override {
    TimerId id = nextId_++;
    auto* fire = new Firing{this, id};
    // Negative delays become 0, as the cast to unsigned would turn them into very long ones.
    guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<Milliseconds::rep>(0, delay.count())),
        +[](gpointer data) -> gboolean {
          auto* f = static_cast<Firing*>(data);
          f->clock->fire(f->id);
          return G_SOURCE_REMOVE;
        },
        fire, +[](gpointer data) { delete static_cast<Firing*>(data); });
    live_.emplace(id, Live{source, std::move(callback)});
    return id;
  }

  void cancel(TimerId id) override {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    // The source id is copied out because erasing invalidates the iterator. A timer that has begun
    // firing has no entry left, so cancelling it never reaches GLib.
    guint source = it->second.source;
    live_.erase(it);
    g_source_remove(source);
  }

 private:
  struct Firing {
    SystemClock* clock;
    TimerId id;
  };
  struct Live {
    guint source;
    std::function<void()> callback;
  };

  void fire(TimerId id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    // The callback is moved out and its entry erased first, so it may schedule or cancel timers,
    // which can rehash the map, without destroying itself while running.
    auto callback = std::move(it->second.callback);
    live_.erase(it);
    guardCallback("timer", callback);
  }

  // Ids start at 1, which leaves 0 free to mean "no timer" in Timer::State.
  TimerId nextId_ = 1;
  std::unordered_map<TimerId, Live> live_;
};

}  // namespace

Clock& Clock::system() {
  static auto* clock = new SystemClock;  // outlives every timer, even at exit
  return *clock;
}

// Owned by the Timer handle; the scheduled closure holds only a weak reference, so a destroyed
// Timer is not kept alive by its clock.
struct Timer::State {
  Clock* clock;
  Milliseconds interval;
  bool periodic;
  std::function<void()> callback;
  Clock::TimerId id = 0;
  bool active = true;
};

void Timer::arm(const std::shared_ptr<State>& state) {
  std::weak_ptr<State> weak = state;
  state->id = state->clock->schedule(state->interval, [weak] {
    auto s = weak.lock();
    if (!s || !s->active) return;
    s->id = 0;
    if (s->periodic) {
      // Rearmed before the callback runs, so that the callback can cancel the next firing, and the
      // interval counts from this firing and not from the callback's end.
      arm(s);
    } else {
      s->active = false;
    }
    auto callback = s->callback;  // the callback may destroy the Timer
    callback();
  });
}

Timer Timer::once(Clock& clock, Milliseconds delay, std::function<void()> callback) {
  Timer t;
  t.state_ = std::make_shared<State>(State{&clock, delay, false, std::move(callback)});
  arm(t.state_);
  return t;
}

Timer Timer::periodic(Clock& clock, Milliseconds interval, std::function<void()> callback) {
  Timer t;
  t.state_ = std::make_shared<State>(State{&clock, interval, true, std::move(callback)});
  arm(t.state_);
  return t;
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // The timer held so far has to be cancelled first; merely dropping its state would leave a
    // dead entry pending in the clock.
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (!state_) return;
  state_->active = false;
  if (state_->id) state_->clock->cancel(state_->id);
  state_->id = 0;
  state_.reset();
}

bool Timer::active() const { return state_ && state_->active; }

// Taking over the id and flag keeps the moved-from destructor from cancelling. Once suspended, the
// clock's callback holds this object's address, so move an awaiter only before awaiting it.
SleepAwaiter::SleepAwaiter(SleepAwaiter&& other) noexcept
    : clock_(other.clock_),
      delay_(other.delay_),
      id_(std::exchange(other.id_, 0)),
      pending_(std::exchange(other.pending_, false)) {}

SleepAwaiter::~SleepAwaiter() {
  // A coroutine frame destroyed while asleep destroys this awaiter too; without the cancel, the
  // timer would resume a frame that is gone.
  if (pending_) clock_->cancel(id_);
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
  pending_ = true;
  id_ = clock_->schedule(delay_, [this, h] {
    // Cleared before resuming, since the resumed coroutine destroys this awaiter, and nothing here
    // may touch it afterwards.
    pending_ = false;
    h.resume();
  });
}

SleepAwaiter sleep(Milliseconds delay, Clock& clock) { return SleepAwaiter(clock, delay); }

YieldAwaiter::YieldAwaiter(YieldAwaiter&& other) noexcept
    : sourceId_(std::exchange(other.sourceId_, 0)), handle_(other.handle_) {}

YieldAwaiter::~YieldAwaiter() {
  if (sourceId_) g_source_remove(sourceId_);
}

void YieldAwaiter::await_suspend(std::coroutine_handle<> h) {
  handle_ = h;
  // Idle sources have a lower priority than default ones, so events and timers that are already
  // due are served before the coroutine goes on.
  sourceId_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<YieldAwaiter*>(data);
        // Zeroed before resuming; otherwise the destructor would remove the source that is being
        // dispatched.
        self->sourceId_ = 0;
        self->handle_.resume();
        return G_SOURCE_REMOVE;
      },
      this);
}

YieldAwaiter yieldToLoop() { return YieldAwaiter(); }

}  // namespace quorlen::async
