/*
 * Checks that notifications, including those from another thread, are merged into one handler run
 * on the main loop, and that destroying the wakeup cancels a run still pending.
 */
#include "platform/media/main_loop_wakeup.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

TEST(MainLoopWakeup, BurstFromAnotherThreadRunsTheHandlerOnceOnTheMainLoop) {
  int runs = 0;
  bool onMainThread = true;
  const auto mainThread = std::this_thread::get_id();
  MainLoopWakeup wakeup([&] {
    ++runs;
    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
  });
  std::thread engine([&] {
    for (int i = 0; i < 10000; ++i) MainLoopWakeup::notifyCallback(&wakeup);
  });
  // The main loop does not turn until the thread has finished, so all 10000 notifications are
  // pending together and give exactly one run.
  engine.join();
  test::pumpPending();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(onMainThread);

  // A run must clear the pending state, or this later notification would be lost.
  wakeup.notify();
  test::pumpPending();
  EXPECT_EQ(runs, 2);
}

TEST(MainLoopWakeup, HandlerNeverRunsAfterTheWakeupIsGone) {
  int runs = 0;
  auto wakeup = std::make_unique<MainLoopWakeup>([&] { ++runs; });
  wakeup->notify();
  wakeup.reset();
  test::pumpPending();
  EXPECT_EQ(runs, 0);
}

TEST(MainLoopWakeup, HandlerMayDestroyItsOwnWakeup) {
  std::unique_ptr<MainLoopWakeup> wakeup;
  int runs = 0;
  wakeup = std::make_unique<MainLoopWakeup>([&] {
    ++runs;
    wakeup.reset();
  });
  wakeup->notify();
  test::pumpPending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(wakeup, nullptr);
}

}  // namespace
}  // namespace quorlen::media
