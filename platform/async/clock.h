#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorlen::async {

using Milliseconds = std::chrono::milliseconds;

// Time and timers, injectable so that tests of a 30-second poll or a
// 15-second timeout run in microseconds with FakeClock. Callbacks run on the
// main loop (the real clock) or inside FakeClock::advance (tests).
class Clock {
 public:
  using TimerId = std::uint64_t;
  virtual ~Clock() = default;

  virtual std::chrono::steady_clock::time_point now() const = 0;
  virtual std::chrono::system_clock::time_point wallNow() const = 0;

  // One-shot timer. cancel() of a fired or unknown id does nothing.
  virtual TimerId schedule(Milliseconds delay, std::function<void()> callback) = 0;
  virtual void cancel(TimerId id) = 0;

  // The real clock on the GLib default main context.
  static Clock& system();
};

// RAII timer handle: cancelled when destroyed. Periodic timers fire every
// `interval` until cancelled; the callback may cancel or destroy its timer.
class Timer {
 public:
  Timer() = default;
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  static Timer once(Clock& clock, Milliseconds delay, std::function<void()> callback);
  static Timer periodic(Clock& clock, Milliseconds interval, std::function<void()> callback);

  void cancel();
  bool active() const;

 private:
  struct State;
  static void arm(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

// co_await sleep(3s) or co_await sleep(3s, clock). Destroying the awaiting
// task cancels the timer.
class SleepAwaiter {
 public:
  SleepAwaiter(Clock& clock, Milliseconds delay) : clock_(&clock), delay_(delay) {}
  SleepAwaiter(SleepAwaiter&& other) noexcept;
  SleepAwaiter& operator=(SleepAwaiter&&) = delete;
  ~SleepAwaiter();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() noexcept {}

 private:
  Clock* clock_;
  Milliseconds delay_;
  Clock::TimerId id_ = 0;
  bool pending_ = false;
};

SleepAwaiter sleep(Milliseconds delay, Clock& clock = Clock::system());

// Resumes on the next idle of the main loop: lets pending events run between
// chunks of long work.
class YieldAwaiter {
 public:
  YieldAwaiter() = default;
  YieldAwaiter(YieldAwaiter&& other) noexcept;
  YieldAwaiter& operator=(YieldAwaiter&&) = delete;
  ~YieldAwaiter();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() noexcept {}

 private:
  unsigned sourceId_ = 0;
  std::coroutine_handle<> handle_;
};

YieldAwaiter yieldToLoop();

}  // namespace quorlen::async
