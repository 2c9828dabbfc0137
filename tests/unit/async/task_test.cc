/*
 * Checks coroutine tasks, the scopes that own them and the token that silences callbacks once
 * their owner is gone. A task runs at once up to its first unfinished await, so most tests start
 * one, look at its state and move a FakeClock forward to fire the sleeps. Destroying a parked task
 * cancels its sleep and skips the rest, while a detached task, or one whose scope dies while it
 * runs, finishes on its own. The clock is declared before the tasks and scopes that use it, so it
 * outlives them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/fake_clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "tests/support/test_support.h"

namespace quorlen::async {
namespace {

using namespace std::chrono_literals;

// The coroutine keeps only a reference to the clock, so the clock must live until the task ends or
// is destroyed.
Task<int> after(FakeClock& clock, Milliseconds delay, int value) {
  co_await sleep(delay, clock);
  co_return value;
}

Task<int> failAfter(FakeClock& clock, Milliseconds delay) {
  co_await sleep(delay, clock);
  throw std::runtime_error("boom");
}

// The second sleep starts only when the first has ended, so the sum 2 + 3 is ready at 30ms, not at
// 20ms.
Task<int> sum(FakeClock& clock) {
  int a = co_await after(clock, 10ms, 2);
  int b = co_await after(clock, 20ms, 3);
  co_return a + b;
}

struct ErrorHookFixture : ::testing::Test {
  std::vector<std::string> reported;
  void SetUp() override {
    setErrorHook([this](std::exception_ptr e, std::string_view) { reported.push_back(describe(e)); });
  }
  // The hook captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { resetErrorHook(); }
};

TEST(Task, RunsEagerlyAndCompletesThroughChildTasks) {
  FakeClock clock;
  auto task = sum(clock);
  EXPECT_FALSE(task.done());
  clock.advance(10ms);
  EXPECT_FALSE(task.done());
  clock.advance(20ms);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), 5);
}

TEST(Task, CarriesExceptionsToTheAwaiter) {
  FakeClock clock;
  // The clock is a parameter and not a capture: the closure is gone after this statement, but
  // parameters stay in the coroutine frame.
  auto outer = [](FakeClock& c) -> Task<std::string> {
    try {
      co_await failAfter(c, 5ms);
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "not thrown";
  }(clock);
  clock.advance(5ms);
  ASSERT_TRUE(outer.done());
  EXPECT_EQ(outer.result(), "caught boom");
}

TEST(Task, DestroyingAnUnfinishedTaskCancelsItsTimerAndSkipsTheRest) {
  FakeClock clock;
  bool continued = false;
  {
    auto task = [](FakeClock& c, bool& flag) -> Task<void> {
      co_await after(c, 100ms, 1);
      flag = true;
    }(clock, continued);
    EXPECT_EQ(clock.pendingTimers(), 1u);
  }
  // The timer belongs to the child's sleep, so destroying the outer task has to reach down the
  // chain to remove it.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(1s);
  EXPECT_FALSE(continued);
}

TEST_F(ErrorHookFixture, DetachedTaskErrorReachesTheHookOnceAndTheLoopGoesOn) {
  detach([]() -> Task<void> {
    co_await sleep(20ms);
    throw std::logic_error("after await");
  }());
  int ticks = 0;
  auto timer = Timer::periodic(Clock::system(), 5ms, [&] { ++ticks; });
  ASSERT_TRUE(test::pumpUntil([&] { return !reported.empty(); }));
  const int ticksAtReport = ticks;
  // More ticks after the report show that the exception did not end the loop.
  ASSERT_TRUE(test::pumpUntil([&] { return ticks > ticksAtReport + 3; })) << "the loop stopped after the error";
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "std::logic_error: after await");
}

TEST_F(ErrorHookFixture, DetachingAFinishedFailedTaskReportsAtOnce) {
  detach([]() -> Task<void> {
    throw std::runtime_error("sync");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself and detach would get no task.
    co_return;
  }());
  ASSERT_EQ(reported.size(), 1u);
}

TEST(TaskScope, DestroysParkedTasksWithTheirOwner) {
  FakeClock clock;
  bool continued = false;
  {
    TaskScope scope;
    scope.spawn([](FakeClock& c, bool& flag) -> Task<void> {
      co_await sleep(50ms, c);
      flag = true;
    }(clock, continued));
    EXPECT_EQ(scope.size(), 1u);
  }
  clock.advance(1s);
  EXPECT_FALSE(continued);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TaskScope, ForgetsFinishedTasks) {
  FakeClock clock;
  TaskScope scope;
  scope.spawn(after(clock, 5ms, 1));
  scope.spawn(after(clock, 10ms, 1));
  // Only the 5ms task is finished now, so the size falls from 2 to 1, and the next step takes it
  // to 0.
  clock.advance(5ms);
  EXPECT_EQ(scope.size(), 1u);
  clock.advance(5ms);
  EXPECT_EQ(scope.size(), 0u);
}

// A page that saves and then closes itself destroys its own scope while the
// task runs; the task must finish instead of being destroyed mid-run.
TEST(TaskScope, TaskThatDestroysItsOwnerWhileRunningFinishes) {
  FakeClock clock;
  struct Page {
    TaskScope scope;
  };
  auto page = std::make_unique<Page>();
  bool finished = false;
  auto close = [](FakeClock& c, std::unique_ptr<Page>& p, bool& flag) -> Task<void> {
    co_await sleep(5ms, c);
    // This destroys the scope that owns the very frame running this line. The scope has to let the
    // task go, or the next sleep would use freed memory.
    p.reset();
    co_await sleep(5ms, c);  // still suspends safely after the owner is gone
    flag = true;
  };
  page->scope.spawn(close(clock, page, finished));
  clock.advance(5ms);
  EXPECT_EQ(page, nullptr);
  clock.advance(5ms);
  EXPECT_TRUE(finished);
}

TEST(TaskScope, OwnerDestroyedFromAChildTaskLetsTheChainFinish) {
  FakeClock clock;
  struct Page {
    TaskScope scope;
  };
  auto page = std::make_unique<Page>();
  bool parentFinished = false;
  auto child = [](FakeClock& c, std::unique_ptr<Page>& p) -> Task<int> {
    co_await sleep(5ms, c);
    // The scope owns the parent, which is suspended in its co_await while the child runs. Taking
    // it for a parked task would destroy the child in the middle of this line.
    p.reset();
    co_return 7;
  };
  // The captured child is read from this closure when the body runs, so the closure has to be a
  // named local that lives long enough.
  auto parent = [child](FakeClock& c, std::unique_ptr<Page>& p, bool& flag) -> Task<void> {
    int v = co_await child(c, p);
    flag = v == 7;
  };
  page->scope.spawn(parent(clock, page, parentFinished));
  clock.advance(5ms);
  EXPECT_TRUE(parentFinished);
}

// Tests wait on this count before they free the services such tasks use.
TEST(TaskScope, TasksRunningOnTheirOwnAreCountedUntilTheyFinish) {
  FakeClock clock;
  // The count is not tied to one test, so the checks compare with the value found at the start.
  const std::size_t before = freeRunningTaskCount();
  detach(after(clock, 1ms, 0));
  EXPECT_EQ(freeRunningTaskCount(), before + 1);
  detach([]() -> Task<void> { co_return; }());
  EXPECT_EQ(freeRunningTaskCount(), before + 1) << "a task that already finished is not running";

  struct Page {
    TaskScope scope;
  };
  auto page = std::make_unique<Page>();
  page->scope.spawn(after(clock, 1ms, 0));
  EXPECT_EQ(freeRunningTaskCount(), before + 1) << "a scope's tasks are its owner's, not free";
  auto closeThenWait = [](FakeClock& c, std::unique_ptr<Page>& p) -> Task<void> {
    co_await sleep(5ms, c);
    p.reset();  // the scope lets this running task go
    co_await sleep(5ms, c);
  };
  page->scope.spawn(closeThenWait(clock, page));
  // Both 1ms tasks end here, but only the detached one was counted. The closing task wakes at 5ms,
  // loses its owner and is counted from then until it ends at 10ms.
  clock.advance(1ms);
  EXPECT_EQ(freeRunningTaskCount(), before) << "the detached sleeper finished";
  clock.advance(4ms);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(freeRunningTaskCount(), before + 1) << "let go while running, it runs on its own";
  clock.advance(5ms);
  EXPECT_EQ(freeRunningTaskCount(), before);
}

TEST(LifetimeToken, WrappedCallbackDoesNothingAfterTheOwnerIsGone) {
  int calls = 0;
  std::function<void(int)> callback;
  {
    LifetimeToken token;
    callback = token.wrap([&calls](int n) { calls += n; });
    callback(2);
  }
  // The callback outlives the token. If this call got through, calls would be 7.
  callback(5);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace quorlen::async
