/*
 * Checks the in-memory secure store: without a delay its tasks are done as soon as the call
 * returns, and with one they finish when the fake clock reaches it. Failures can be injected, and
 * a failed call must leave the stored values as they were.
 */
#include "platform/storage/memory_secure_store.h"

#include <gtest/gtest.h>

#include "platform/async/fake_clock.h"
#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

using namespace std::chrono_literals;

// Takes the task by reference and does not pump the main loop, so the task must already be done
// when this is called.
template <typename T>
std::string errorOf(async::Task<T>& task) {
  try {
    task.result();
  } catch (const SecureStoreError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(MemorySecureStore, RoundTripsAtOnce) {
  MemorySecureStore store;
  auto missing = store.read("token");
  ASSERT_TRUE(missing.done());
  EXPECT_EQ(missing.result(), std::nullopt);
  auto write = store.write("token", "abc");
  ASSERT_TRUE(write.done());
  auto read = store.read("token");
  EXPECT_EQ(read.result(), "abc");
  auto remove = store.remove("token");
  EXPECT_TRUE(store.contents().empty());
  // Read, write, read and remove make 4; the read that found nothing counts too.
  EXPECT_EQ(store.callCount(), 4);
}

TEST(MemorySecureStore, InjectedFailuresChangeNothing) {
  MemorySecureStore store;
  store.preset("token", "old");
  store.failNext("first failure");
  store.failNext("second failure");
  // Queued failures go to calls in the order they are made: write takes the first, remove the
  // second, and read finds none left.
  auto write = store.write("token", "new");
  auto remove = store.remove("token");
  auto read = store.read("token");
  EXPECT_EQ(errorOf(write), "first failure");
  EXPECT_EQ(errorOf(remove), "second failure");
  EXPECT_EQ(read.result(), "old");

  store.setUnavailable(true);
  auto unavailable = store.write("token", "newer");
  EXPECT_EQ(errorOf(unavailable).rfind("Secure storage unavailable: ", 0), 0u);
  store.setUnavailable(false);
  EXPECT_EQ(store.contents().at("token"), "old");
}

TEST(MemorySecureStore, DelayShowsThePauseOfARealKeyring) {
  async::FakeClock clock;
  MemorySecureStore store(clock);
  store.preset("token", "abc");
  store.setDelay(50ms);
  store.failNext("late failure");
  // Both calls wait out the same 50 ms, so one advance settles them. The write was made first and
  // takes the failure, which leaves "abc" for the read.
  auto failing = store.write("token", "x");
  auto read = store.read("token");
  EXPECT_FALSE(failing.done());
  EXPECT_FALSE(read.done());
  clock.advance(50ms);
  EXPECT_EQ(errorOf(failing), "late failure");
  EXPECT_EQ(read.result(), "abc");
}

}  // namespace
}  // namespace quorlen::storage
