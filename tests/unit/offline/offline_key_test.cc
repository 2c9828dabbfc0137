/*
 * Checks how the offline store obtains and keeps its encryption key. A failed keyring read must
 * stop the download without touching the stored key, whereas a key that was read but cannot be
 * decoded is replaced, at the cost of the earlier videos. The first two tests use the in-memory
 * store of the fixture. The last one runs two downloads against the real keyring, through a
 * wrapper that counts writes and keeps names apart between processes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include "platform/storage/libsecret_secure_store.h"
#include "tests/unit/offline/offline_fixture.h"

namespace quorlen::services::offline_test {
namespace {

using ::testing::HasSubstr;

class OfflineKeyTest : public OfflineStoreFixture {};

TEST_F(OfflineKeyTest, KeyringThatCannotBeReadFailsTheDownloadAndWritesNoKey) {
  // Both rounds share one fixture, so "no key yet" has to come first: the second round stores a
  // key that would remain.
  for (bool keyStored : {false, true}) {
    SCOPED_TRACE(keyStored ? "a key is stored" : "no key yet");
    // 43 letters and one "=" have the shape of 32 bytes in base64, so this counts as a usable key
    // and only the read failure can stop the download.
    if (keyStored) secure.preset(OfflineVideoService::kKeyName, std::string(43, 'A') + "=");
    const auto before = secure.contents();
    secure.failNext("the keyring is locked");
    const std::string url = serve("v.mp4", randomText(100, 1));
    EXPECT_THROW(download("v", url), std::exception);
    // Replacing the key after a failed read would make existing videos unreadable, so the contents
    // must be unchanged.
    EXPECT_EQ(secure.contents(), before);
    EXPECT_FALSE(std::filesystem::exists(encryptedFile("v")));
  }
}

TEST_F(OfflineKeyTest, UndecodableKeyIsReplacedAndEarlierVideosNoLongerDecrypt) {
  const std::string plain = randomText(64, 3);
  download("old", serve("old.mp4", plain));
  // Besides plain nonsense, the values cover a text that is too short, missing padding, misplaced
  // padding and one "=" too many.
  const std::vector<std::string> undecodable = {"not base64 at all!!", "QUJD", std::string(43, 'A'),
                                                std::string(42, 'A') + "=A", "+/" + std::string(40, 'A') + "=="};
  for (const auto& value : undecodable) {
    SCOPED_TRACE(value);
    secure.preset(OfflineVideoService::kKeyName, value);
    // A new capture for each value, so that lines from an earlier round cannot satisfy these
    // checks.
    test::LogCapture lines;
    download("new", serve("new.mp4", plain));
    EXPECT_TRUE(lines.contains("Error decoding stored encryption key: ")) << lines.joined();
    EXPECT_TRUE(lines.contains(". Regenerating.")) << lines.joined();
    const std::string key = storedKey();
    EXPECT_EQ(key.size(), 44u);
    // The first character outside the URL-safe alphabet must be at index 43, the last of 44, and
    // the next check requires it to be "=".
    EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), 43u);
    EXPECT_EQ(key.back(), '=');
    EXPECT_EQ(readWholeFile(test::await(service.decryptVideoToTemp("new"))), plain);
    EXPECT_FALSE(lines.contains(key));
  }
  // Still listed, but under another key: an error or garbled bytes.
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"old", "new"}));
  // With the wrong key, the CBC padding check usually fails, but by chance it passes about once in
  // 256 times and gives garbled bytes. Both outcomes are accepted; only the original bytes are
  // not.
  try {
    EXPECT_NE(readWholeFile(test::await(service.decryptVideoToTemp("old"))), plain);
  } catch (const std::exception&) {
  }
}

// The real keyring, under names of this process only (test processes share
// one keyring).
class ProcessKeyring : public storage::SecureStore {
 public:
  async::Task<std::optional<std::string>> read(std::string key) override {
    std::string name = prefixed(key);
    co_return co_await real_.read(std::move(name));
  }
  async::Task<void> write(std::string key, std::string value) override {
    // Counted before the real write is awaited, so a write that fails counts too.
    ++writes;
    std::string name = prefixed(key);
    co_await real_.write(std::move(name), std::move(value));
  }
  async::Task<void> remove(std::string key) override {
    std::string name = prefixed(key);
    co_await real_.remove(std::move(name));
  }
  int writes = 0;

 private:
  static std::string prefixed(const std::string& key) { return "test-" + std::to_string(getpid()) + "-" + key; }
  storage::LibsecretSecureStore real_;
};

TEST_F(OfflineKeyTest, TwoFirstDownloadsMakeOneKeyAndBothDecrypt) {
  if (!std::getenv("QUORLEN_IN_KEYRING_SESSION")) GTEST_SKIP() << "needs the keyring session of tests/with-keyring.sh";
  ProcessKeyring keyring;
  // The real keyring outlives the process, and process ids are reused, so a key left under this
  // name is removed before counting.
  test::await(keyring.remove(OfflineVideoService::kKeyName));
  {
    OfflineVideoService store(keyring);
    const std::string first = randomText(200000, 1);
    const std::string second = randomText(300000, 2);
    const std::string firstUrl = serve("first.mp4", first);
    const std::string secondUrl = serve("second.mp4", second);
    // Both calls are made before either is awaited, with no key stored yet.
    auto one = store.downloadAndEncryptVideo("first", firstUrl, {{"id", "first"}});
    auto two = store.downloadAndEncryptVideo("second", secondUrl, {{"id", "second"}});
    test::await(one);
    test::await(two);
    // Two writes would mean two keys, with one video encrypted under a key that the other write
    // replaced.
    EXPECT_EQ(keyring.writes, 1);
    EXPECT_EQ(readWholeFile(test::await(store.decryptVideoToTemp("first"))), first);
    EXPECT_EQ(readWholeFile(test::await(store.decryptVideoToTemp("second"))), second);
    // A later run finds the same key.
    OfflineVideoService later(keyring);
    // This service has not made or read a key before, so it must take the stored one from the
    // keyring.
    EXPECT_EQ(readWholeFile(test::await(later.decryptVideoToTemp("second"))), second);
    EXPECT_EQ(keyring.writes, 1);
  }
  test::await(keyring.remove(OfflineVideoService::kKeyName));
}

}  // namespace
}  // namespace quorlen::services::offline_test
