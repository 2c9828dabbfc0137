/*
 * Checks that offload runs a callable on another thread and resumes the awaiting coroutine on the
 * main thread with its value or exception. A Gate holds the worker back while the test pumps the
 * loop or destroys the awaiter, and Tracked notes on which thread a capture or result dies. Gates
 * and thread slots are held by shared_ptr, since the work can outlive the scope that started it.
 */
#include "platform/async/offload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace quorlen::async {
namespace {

using namespace std::chrono_literals;

// Holds a worker until the main loop opens it.
class Gate {
 public:
  void open() {
    // The flag changes under the mutex, so a waiter cannot miss it between its check and its
    // sleep. A wait that starts after the opening returns at once.
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // False when nobody opened it in time (the loop was blocked).
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, test::kPatience, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records on which thread it was destroyed.
struct Tracked {
  explicit Tracked(std::shared_ptr<std::atomic<std::thread::id>> seen) : destroyedOn(std::move(seen)) {}
  // A moved-from shared_ptr is null, so the husks of moves record nothing and only the last holder
  // writes its thread. Declaring this move also rules out copies, so a callable that captures a
  // Tracked can only be moved.
  Tracked(Tracked&& other) noexcept = default;
  ~Tracked() {
    if (destroyedOn) *destroyedOn = std::this_thread::get_id();
  }
  std::shared_ptr<std::atomic<std::thread::id>> destroyedOn;
  std::string payload = std::string(4096, 'x');
};

using ThreadSlot = std::shared_ptr<std::atomic<std::thread::id>>;
// The slot starts with the default id, which no running thread has, so that value means not
// destroyed yet.
ThreadSlot threadSlot() { return std::make_shared<std::atomic<std::thread::id>>(); }

TEST(Offload, ValueAndExceptionCrossBackToTheMainThread) {
  const auto main = std::this_thread::get_id();

  auto valued = []() -> Task<std::pair<std::thread::id, std::thread::id>> {
    auto work = [] { return std::make_unique<std::thread::id>(std::this_thread::get_id()); };
    std::unique_ptr<std::thread::id> worker = co_await offload(std::move(work));
    co_return std::make_pair(*worker, std::this_thread::get_id());
  }();
  // The result comes back through the main loop, which has not been pumped yet, so the task is
  // unfinished however fast the worker was.
  EXPECT_FALSE(valued.done());
  auto [worker, resumedOn] = test::await(valued);
  EXPECT_NE(worker, main);
  EXPECT_EQ(resumedOn, main);

  auto failing = []() -> Task<std::thread::id> {
    try {
      auto work = []() -> int { throw std::runtime_error("decode failed"); };
      co_await offload(std::move(work));
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "decode failed");
      co_return std::this_thread::get_id();
    }
    ADD_FAILURE() << "no exception";
    co_return std::thread::id();
  }();
  EXPECT_EQ(test::await(failing), main);

  std::atomic<bool> ran = false;
  auto work = [&ran] { ran = true; };
  auto nothing = offload(std::move(work));
  test::await(nothing);
  EXPECT_TRUE(ran);
}

TEST(Offload, TheLoopKeepsRunningWhileTheWorkRuns) {
  auto gate = std::make_shared<Gate>();
  auto work = [gate] { return gate->wait(); };
  auto task = offload(std::move(work));
  EXPECT_FALSE(task.done());

  // Only the main loop can open the gate; if it were blocked the work would
  // give up and report so.
  bool idleRan = false;
  g_idle_add(
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &idleRan);
  // The worker still sits at the gate while this idle callback runs, which shows that the loop is
  // free.
  ASSERT_TRUE(test::pumpUntil([&] { return idleRan; }));
  EXPECT_FALSE(task.done());
  gate->open();
  EXPECT_TRUE(test::await(task));
}

TEST(Offload, DestroyingTheAwaiterLetsTheWorkFinishAndDropsItsResult) {
  auto gate = std::make_shared<Gate>();
  auto captureGone = threadSlot();
  auto resultGone = threadSlot();
  bool resumed = false;
  {
    Tracked owned(captureGone);
    auto work = [gate, owned = std::move(owned), resultGone] {
      gate->wait();
      return Tracked(resultGone);
    };
    // The closure is a temporary that dies before the coroutine resumes, so work and the flag come
    // in as parameters, which live in the coroutine frame.
    auto task = [](auto work, bool& resumed) -> Task<void> {
      Tracked result = co_await offload(std::move(work));
      resumed = true;
    }(std::move(work), resumed);
    EXPECT_FALSE(task.done());
  }
  // The awaiter is already destroyed when the worker gets past the gate, so the result arrives
  // with nobody to take it.
  gate->open();
  // The result is dropped on this thread, so the loop has to be pumped until its slot is filled.
  ASSERT_TRUE(test::pumpUntil([&] { return *resultGone != std::thread::id(); }));
  EXPECT_FALSE(resumed);
  EXPECT_NE(*captureGone, std::this_thread::get_id());
  EXPECT_EQ(*resultGone, std::this_thread::get_id());
}

}  // namespace
}  // namespace quorlen::async
