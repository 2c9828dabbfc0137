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
using ::testing::HasSubstr;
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
std::string failureOf(async::Task<T> task, std::chrono::milliseconds* elapsed = nullptr) {
  auto start = std::chrono::steady_clock::now();
  try {
    test::await(task);
  } catch (const SecureStoreError& e) {
    if (elapsed)
      *elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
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
    LibsecretSecureStore real;
    test::await(real.write(key, "later-value"));
    test::pumpFor(20ms);
    EXPECT_FALSE(continued);
    EXPECT_EQ(test::await(real.read(key)), "later-value");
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

TEST(LibsecretSecureStoreUnavailable, NoBusFailsClearlyAndFast) {
  REQUIRE_FRESH_PROCESS();
  test::TempDir dir;
  ScopedBusAddress bus("unix:path=" + (dir.path() / "no-bus-here").string());
  LibsecretSecureStore store;
  std::chrono::milliseconds elapsed{};
  EXPECT_THAT(failureOf(store.read("token"), &elapsed), StartsWith("Secure storage unavailable: "));
  EXPECT_LT(elapsed, 2s);
  EXPECT_THAT(failureOf(store.write("token", "value-never-stored"), &elapsed),
              StartsWith("Secure storage unavailable: "));
  EXPECT_LT(elapsed, 2s);
  EXPECT_THAT(failureOf(store.remove("token"), &elapsed), StartsWith("Secure storage unavailable: "));
  EXPECT_LT(elapsed, 2s);
}

TEST(LibsecretSecureStoreUnavailable, SilentBusHitsTheDeadline) {
  REQUIRE_FRESH_PROCESS();
  // A socket that accepts connections but never speaks: the call hangs in the
  // D-Bus handshake, like a keyring waiting on an unlock prompt.
  test::TempDir dir;
  const auto path = dir.path() / "silent-bus";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ScopedBusAddress bus("unix:path=" + path.string());

  LibsecretSecureStore store(async::Clock::system(), 200ms);
  std::chrono::milliseconds elapsed{};
  EXPECT_THAT(failureOf(store.read("token"), &elapsed), HasSubstr("did not answer within 200 ms"));
  EXPECT_GE(elapsed, 190ms);
  EXPECT_LT(elapsed, 2s);

  close(listener);
  test::pumpFor(50ms);  // lets the abandoned call see the bus go away
}

}  // namespace
}  // namespace quorlen::storage
