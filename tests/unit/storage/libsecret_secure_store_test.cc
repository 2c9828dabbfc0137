#include "platform/storage/libsecret_secure_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/async/fake_clock.h"
#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// GLib keeps the first session bus connection for the whole process, so the
// cases that point the bus elsewhere only mean something in a process that
// has not talked to D-Bus yet (ctest runs every case in its own process).
bool busUsedInThisProcess = false;

// Only ever talk to the throw-away keyring of tests/with-keyring.sh, never to
// the keyring of whoever runs the tests.
#define REQUIRE_TEST_KEYRING()                                              \
  do {                                                                      \
    if (!std::getenv("QUORLEN_IN_KEYRING_SESSION")) {                       \
      GTEST_SKIP() << "needs the keyring session of tests/with-keyring.sh"; \
    }                                                                       \
    busUsedInThisProcess = true;                                            \
  } while (false)

#define REQUIRE_FRESH_PROCESS()                                                                \
  do {                                                                                         \
    if (busUsedInThisProcess) GTEST_SKIP() << "needs a process of its own (as ctest runs it)"; \
  } while (false)

// Keys of this process only: parallel test processes share one keyring.
std::string uniqueKey(const std::string& base) { return base + "-test-" + std::to_string(getpid()); }

class ScopedBusAddress {
 public:
  explicit ScopedBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~ScopedBusAddress() {
    if (old_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> old_;
};

template <typename T>
std::string failureOf(async::Task<T> task) {
  try {
    test::await(task);
  } catch (const SecureStoreError& e) {
    return e.what();
  }
  ADD_FAILURE() << "the call did not fail";
  return {};
}

// Reads an item the way any other Secret Service client would.
std::optional<std::string> lookUpDirectly(const std::string& key) {
  static const SecretSchema schema = {
      "com.example.quorlen", SECRET_SCHEMA_NONE, {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}}};
  struct Result {
    bool done = false;
    std::optional<std::string> value;
  } result;
  secret_password_lookup(
      &schema, nullptr,
      +[](GObject*, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        if (gchar* pw = secret_password_lookup_finish(res, nullptr)) {
          r->value = pw;
          secret_password_free(pw);
        }
        r->done = true;
      },
      &result, "account", key.c_str(), nullptr);
  EXPECT_TRUE(test::pumpUntil([&] { return result.done; }));
  return result.value;
}

TEST(LibsecretSecureStore, RoundTripsThroughTheKeyring) {
  REQUIRE_TEST_KEYRING();
  LibsecretSecureStore store;
  test::LogCapture logs;
  const std::string token = uniqueKey("token");
  const std::string offlineKey = uniqueKey("offline_encryption_key");

  EXPECT_EQ(test::await(store.read(token)), std::nullopt);
  test::await(store.write(token, "bearer-secret-1111"));
  test::await(store.write(offlineKey, "clé hors ligne ✓"));
  EXPECT_EQ(test::await(store.read(token)), "bearer-secret-1111");
  EXPECT_EQ(lookUpDirectly(token), "bearer-secret-1111");

  test::await(store.write(token, "bearer-secret-2222"));
  EXPECT_EQ(test::await(store.read(token)), "bearer-secret-2222");

  test::await(store.remove(token));
  EXPECT_EQ(test::await(store.read(token)), std::nullopt);
  EXPECT_EQ(test::await(store.read(offlineKey)), "clé hors ligne ✓");
  test::await(store.remove(token));  // already gone: not an error
  test::await(store.remove(offlineKey));
  EXPECT_FALSE(logs.contains("bearer-secret"));
}

// Each case runs twice: while the process's first connection to the service
// is still opening (cancelling that one used to break every later call), and
// with an item call already in flight.
TEST(LibsecretSecureStore, DeadlineAbandonsACallThatDoesNotAnswer) {
  REQUIRE_TEST_KEYRING();
  const std::string key = uniqueKey("token");
  for (const char* phase : {"connecting", "connected"}) {
    SCOPED_TRACE(phase);
    async::FakeClock clock;
    LibsecretSecureStore store(clock);
    auto pending = store.write(key, "never-confirmed");
    clock.advance(4999ms);
    EXPECT_FALSE(pending.done());
    clock.advance(1ms);
    ASSERT_TRUE(pending.done());
    EXPECT_THAT(failureOf(std::move(pending)), HasSubstr("did not answer within 5 s"));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    LibsecretSecureStore real;
    test::await(real.remove(key));
    EXPECT_EQ(test::await(real.read(key)), std::nullopt);
  }
}

TEST(LibsecretSecureStore, DestroyingTheAwaitingTaskCancelsTheCall) {
  REQUIRE_TEST_KEYRING();
  const std::string key = uniqueKey("token");
  for (const char* phase : {"connecting", "connected"}) {
    SCOPED_TRACE(phase);
    async::FakeClock clock;
    bool continued = false;
    {
      LibsecretSecureStore store(clock);
      auto task = [](LibsecretSecureStore& s, std::string k, bool& flag) -> async::Task<void> {
        co_await s.write(k, "abandoned-value");
        flag = true;
      }(store, key, continued);
      EXPECT_FALSE(task.done());
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // The abandoned call was made first on the same connection, so it has
    // reported back by the time two later round trips have.
    LibsecretSecureStore real;
    test::await(real.write(key, "later-value"));
    EXPECT_EQ(test::await(real.read(key)), "later-value");
    EXPECT_FALSE(continued);
    test::await(real.remove(key));
  }
}

TEST(LibsecretSecureStore, RefusesKeysAndValuesTheKeyringCannotHold) {
  async::FakeClock clock;
  LibsecretSecureStore store(clock);
  const std::string withNul("a\0b", 3);
  EXPECT_THAT(failureOf(store.read("")), HasSubstr("key"));
  EXPECT_THAT(failureOf(store.remove("caf\xe9")), HasSubstr("not UTF-8"));
  EXPECT_THAT(failureOf(store.write("token", withNul)), HasSubstr("value"));
  EXPECT_THAT(failureOf(store.write("token", "\xff\xfe")), HasSubstr("value"));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The clock never advances, so the deadline cannot be what ends these calls:
// a missing bus must fail them on its own, at once.
TEST(LibsecretSecureStoreUnavailable, NoBusFailsClearlyWithoutWaitingForTheDeadline) {
  REQUIRE_FRESH_PROCESS();
  test::TempDir dir;
  ScopedBusAddress bus("unix:path=" + (dir.path() / "no-bus-here").string());
  async::FakeClock clock;
  LibsecretSecureStore store(clock);
  for (const std::string& failure :
       {failureOf(store.read("token")), failureOf(store.write("token", "value-never-stored")),
        failureOf(store.remove("token"))}) {
    EXPECT_THAT(failure, StartsWith("Secure storage unavailable: "));
    EXPECT_THAT(failure, Not(HasSubstr("did not answer")));
  }
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(LibsecretSecureStoreUnavailable, SilentBusHitsTheDeadline) {
  REQUIRE_FRESH_PROCESS();
  // A socket that accepts connections but never speaks: the call hangs in the
  // D-Bus handshake, like a keyring waiting on an unlock prompt.
  test::TempDir dir;
  const auto path = dir.path() / "silent-bus";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ScopedBusAddress bus("unix:path=" + path.string());

  async::FakeClock clock;
  LibsecretSecureStore store(clock, 200ms);
  auto pending = store.read("token");
  int peer = -1;
  ASSERT_TRUE(test::pumpUntil([&] { return (peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; }))
      << "the store never reached the bus";
  test::pumpPending();
  clock.advance(199ms);
  EXPECT_FALSE(pending.done());
  clock.advance(1ms);
  ASSERT_TRUE(pending.done());
  EXPECT_THAT(failureOf(std::move(pending)),
              AllOf(StartsWith("Secure storage unavailable: "), HasSubstr("did not answer within 200 ms")));
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // Once the bus goes away, a call waiting on the same connection attempt
  // fails with the reason instead of waiting for its deadline.
  auto later = store.read("token");
  close(peer);
  close(listener);
  EXPECT_THAT(failureOf(std::move(later)),
              AllOf(StartsWith("Secure storage unavailable: "), Not(HasSubstr("did not answer"))));
}

}  // namespace
}  // namespace quorlen::storage
