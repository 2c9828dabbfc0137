/*
 * Checks timers and coroutine sleeps against two clocks. The fake clock moves only when a test
 * advances it, so its tests cover minutes of timer time without waiting. The system clock tests
 * run on the real main loop, which has to be pumped until the awaited task ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/fake_clock.h"
#include "platform/async/task.h"
#include "tests/support/test_support.h"

namespace quorlen::async {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTimers, FireInTimeOrderOnlyWhenAdvanced) {
  FakeClock clock;
  std::vector<int> order;
  // The later deadline is registered first, so the order 10, 30 cannot come from registration.
  // After 9 ms neither is due; 21 ms more lands exactly on 30 ms, so a deadline equal to the
  // current time has to fire.
  auto late = Timer::once(clock, 30ms, [&] { order.push_back(30); });
  auto early = Timer::once(clock, 10ms, [&] { order.push_back(10); });
  clock.advance(9ms);
  EXPECT_TRUE(order.empty());
  clock.advance(21ms);
  EXPECT_EQ(order, (std::vector<int>{10, 30}));
  EXPECT_FALSE(early.active());
}

TEST(FakeClockTimers, PeriodicTimerRepeatsUntilItCancelsItself) {
  FakeClock clock;
  int ticks = 0;
  // Declared before it is assigned because the callback captures it by reference and cancels it
  // from within its own tick.
  Timer poll;
  poll = Timer::periodic(clock, 30s, [&] {
    if (++ticks == 3) poll.cancel();
  });
  // Ten minutes hold twenty periods of 30 s; stopping at 3 shows that the cancel takes effect
  // within a single advance.
  clock.advance(10min);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FakeClockTimers, DestroyedTimerNeverFires) {
  FakeClock clock;
  bool fired = false;
  {
    // The handle owns the timer: leaving this block destroys it before the clock reaches 1 ms.
    auto t = Timer::once(clock, 1ms, [&] { fired = true; });
  }
  clock.advance(1s);
  EXPECT_FALSE(fired);
}

TEST(FakeClockTimers, WallClockAdvancesWithTheFakeTime) {
  FakeClock clock;
  auto before = clock.wallNow();
  clock.advance(15s);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow() - before).count(), 15);
}

// One real-time check of the GLib-backed clock.
TEST(SystemClock, SleepResumesOnTheMainLoopAfterTheDelay) {
  auto start = std::chrono::steady_clock::now();
  auto task = []() -> Task<std::thread::id> {
    co_await sleep(60ms);
    co_return std::this_thread::get_id();
  }();
  EXPECT_EQ(test::await(task), std::this_thread::get_id());
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 60ms);
  EXPECT_LT(elapsed, 2s);
}

TEST(SystemClock, YieldLetsPendingEventsRunFirst) {
  std::vector<std::string> order;
  // The handle has to stay alive in t, since a destroyed timer does not fire. Due at once, it runs
  // during the 1 ms sleep, ahead of both entries of the task.
  auto t = Timer::once(Clock::system(), 0ms, [&] { order.push_back("timer"); });
  auto task = [](std::vector<std::string>& o) -> Task<void> {
    co_await sleep(1ms);
    o.push_back("before yield");
    co_await yieldToLoop();
    o.push_back("after yield");
  }(order);
  test::await(task);
  EXPECT_EQ(order.front(), "timer");
  EXPECT_EQ(order.back(), "after yield");
}

}  // namespace
}  // namespace quorlen::async
