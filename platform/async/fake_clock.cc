/*
 * Simulates time with an ordered map of timers, keyed by due time and then by id, so timers due
 * together fire in the order they were scheduled.
 */
#include "platform/async/fake_clock.h"

#include "platform/async/error_hook.h"

namespace quorlen::async {

FakeClock::FakeClock()
    : start_(std::chrono::steady_clock::now()), now_(start_), wallStart_(std::chrono::system_clock::now()) {}

Clock::TimerId FakeClock::schedule(Milliseconds delay, std::function<void()> callback) {
  TimerId id = nextId_++;
  timers_.emplace(Key{now_ + std::max(delay, Milliseconds(0)), id}, std::move(callback));
  return id;
}

void FakeClock::cancel(TimerId id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.id == id; });
}

void FakeClock::advance(Milliseconds by) {
  const auto target = now_ + by;
  while (!timers_.empty() && timers_.begin()->first.due <= target) {
    // Taken out of the map before it runs, so the callback may schedule or cancel freely. A 30 ms
    // periodic Timer under advance(90ms) fires at 30, 60 and 90 and stays pending for 120.
    auto node = timers_.extract(timers_.begin());
    // Callbacks see their own due time as now(), so delays they schedule count from there and not
    // from the target.
    now_ = node.key().due;
    guardCallback("fake timer", node.mapped());
  }
  now_ = target;
}

}  // namespace quorlen::async
