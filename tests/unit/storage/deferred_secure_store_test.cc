/*
 * Checks a secure store that puts off making the real one until a call needs it. Two tests give it
 * a factory and count its runs: one that succeeds runs once, while one that throws runs again on
 * the next call. The last test gives no factory and goes through the keyring library, and it
 * stores a value only inside a keyring session.
 */
#include "platform/storage/deferred_secure_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <unistd.h>

#include "platform/storage/keyring_library.h"
#include "platform/storage/memory_secure_store.h"
#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(DeferredSecureStore, MadeOnFirstUseOnceAndEveryCallPassedOn) {
  MemorySecureStore* realStore = nullptr;
  int made = 0;
  // The factory keeps a raw pointer to the store it returns, so the test can look inside after
  // ownership has passed to the deferred store.
  DeferredSecureStore store([&] {
    ++made;
    auto real = std::make_unique<MemorySecureStore>();
    realStore = real.get();
    return real;
  });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(test::await(store.read("token")), std::nullopt);
  EXPECT_EQ(made, 1);
  test::await(store.write("token", "bearer-1"));
  test::await(store.write("offline_encryption_key", "k"));
  EXPECT_EQ(test::await(store.read("token")), "bearer-1");
  test::await(store.remove("token"));
  EXPECT_EQ(test::await(store.read("token")), std::nullopt);
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(realStore);
  // Three reads, two writes and one remove, with no extra calls added on the way.
  EXPECT_EQ(realStore->callCount(), 6);
  EXPECT_EQ(realStore->contents(), (std::map<std::string, std::string>{{"offline_encryption_key", "k"}}));
}

// A missing library reads to callers as an unavailable keyring does, on
// every call, not only the first.
TEST(DeferredSecureStore, WithoutTheLibraryEveryCallFailsAsUnavailable) {
  int attempts = 0;
  DeferredSecureStore store([&]() -> std::unique_ptr<SecureStore> {
    ++attempts;
    throw SecureStoreError("Secure storage unavailable: libquorlen_keyring.so: cannot open shared object file");
  });
  // Each lambda is a coroutine that reaches its captures through the closure, so the closure must
  // outlive the task. The vector keeps them alive through both rounds.
  const std::vector<std::pair<const char*, std::function<async::Task<void>()>>> calls = {
      {"read", [&]() -> async::Task<void> { co_await store.read("token"); }},
      {"write", [&]() -> async::Task<void> { co_await store.write("token", "bearer-1"); }},
      {"remove", [&]() -> async::Task<void> { co_await store.remove("token"); }},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, call] : calls) {
      try {
        test::await(call());
        ADD_FAILURE() << name << " succeeded without the library";
      } catch (const SecureStoreError& e) {
        EXPECT_THAT(e.what(), StartsWith("Secure storage unavailable: libquorlen_keyring.so")) << name;
      }
    }
  }
  // Two rounds of three calls: the factory is tried afresh each time, so a failure is not
  // remembered.
  EXPECT_EQ(attempts, 6);
}

// The real library, found beside the storage library by the name the
// deferred store looks up, and (in the throw-away keyring of
// tests/with-keyring.sh only) its store working through the deferred one.
TEST(DeferredSecureStore, TheKeyringLibraryIsFoundAndGivesTheRealStore) {
  EXPECT_NO_THROW(KeyringLibrary::symbol(KeyringLibrary::kNewSecureStore));
  EXPECT_TRUE(KeyringLibrary::loaded());
  try {
    KeyringLibrary::symbol("quorlen_keyring_no_such_function");
    ADD_FAILURE() << "found a function the library does not have";
  } catch (const SecureStoreError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Secure storage unavailable: "));
  }
  // Skipping ends the test here, after the lookup checks above have run.
  if (!std::getenv("QUORLEN_IN_KEYRING_SESSION")) GTEST_SKIP() << "needs the keyring session of tests/with-keyring.sh";
  DeferredSecureStore store;
  // The process id keeps test runs that share a keyring from using the same entry.
  const std::string key = "deferred-test-" + std::to_string(getpid());
  test::await(store.write(key, "bearer-secret-3333"));
  EXPECT_EQ(test::await(store.read(key)), "bearer-secret-3333");
  test::await(store.remove(key));
  EXPECT_EQ(test::await(store.read(key)), std::nullopt);
}

}  // namespace
}  // namespace quorlen::storage
