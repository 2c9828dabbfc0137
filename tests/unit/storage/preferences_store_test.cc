/*
 * Checks the preferences store from setter to JSON file and back. A setter changes the value in
 * memory at once and returns a task that settles when the save is finished; flush() and
 * destruction must also get the newest state to disk. Most tests therefore compare three views:
 * the getters, the raw file, and a second store opened on the same path. The rest cover files and
 * values that must be refused without changing anything.
 */
#include "platform/storage/preferences_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <variant>

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string here, so a missing file shows up as a
// failed comparison or a parse error in the caller.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Unlike lstat, stat follows symbolic links, so this gives the mode of the file finally reached.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

using Value = std::variant<std::string, bool, std::int64_t, double, std::vector<std::string>>;

// This is no coroutine: it calls the setter straight away and hands on the store's own task. The
// change is therefore already made in memory when it returns, awaited or not.
async::Task<bool> set(PreferencesStore& store, const std::string& key, const Value& value) {
  return std::visit(
      [&](const auto& v) -> async::Task<bool> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return store.setString(key, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return store.setBool(key, v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return store.setInt(key, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return store.setDouble(key, v);
        } else {
          return store.setStringList(key, v);
        }
      },
      value);
}

// What every typed getter gives for `key`: exactly one of them should answer.
std::vector<Value> readAll(const PreferencesStore& store, const std::string& key) {
  // If two getters answered for one key, the result would have two entries and differ from the
  // expected single one. Comparing variants also compares the held type, so the integer 0 never
  // equals false.
  std::vector<Value> out;
  if (auto v = store.getString(key)) out.emplace_back(*v);
  if (auto v = store.getBool(key)) out.emplace_back(*v);
  if (auto v = store.getInt(key)) out.emplace_back(*v);
  if (auto v = store.getDouble(key)) out.emplace_back(*v);
  if (auto v = store.getStringList(key)) out.emplace_back(*v);
  return out;
}

// The values sit where JSON types are easily confused: 1.0 must come back as a double and not as
// the integer 1, and the int64 limits would lose digits if they passed through a double. Both
// empty values must stay distinct from a missing key.
const std::vector<std::pair<std::string, Value>>& typeTable() {
  static const std::vector<std::pair<std::string, Value>> table = {
      {"app_theme_mode", Value(std::string("light"))},
      {"user", Value(std::string(R"({"name":"João","bio":"Olá ✓ \"quoted\"\n"})"))},
      {"empty_text", Value(std::string())},
      {"onboarding_completed", Value(true)},
      {"flag_off", Value(false)},
      {"zero", Value(std::int64_t{0})},
      {"int_max", Value(std::numeric_limits<std::int64_t>::max())},
      {"int_min", Value(std::numeric_limits<std::int64_t>::min())},
      {"one_point_zero", Value(1.0)},
      {"negative_fraction", Value(-2.5e-300)},
      {"pending_offline_attempts", Value(std::vector<std::string>{"{\"videoId\":\"v1\"}", "", "ü"})},
      {"empty_list", Value(std::vector<std::string>{})},
  };
  return table;
}

struct PreferencesStoreTest : ::testing::Test {
  test::TempDir dir;
  fs::path folder() const { return dir.path() / "com.example.quorlen"; }
  fs::path file() const { return folder() / "shared_preferences.json"; }
};

TEST_F(PreferencesStoreTest, EveryTypeSurvivesARestartAndAnswersOnlyItsOwnGetter) {
  std::vector<std::string> order;
  {
    auto store = PreferencesStore::open(file());
    for (const auto& [key, value] : typeTable()) {
      EXPECT_TRUE(test::await(set(*store, key, value))) << key;
      order.push_back(key);
    }
    for (const auto& [key, value] : typeTable()) EXPECT_EQ(readAll(*store, key), std::vector<Value>{value}) << key;
  }
  // The first store is gone by now, so these answers can only come from the file. The keys must
  // also keep the order in which they were first set.
  auto reopened = PreferencesStore::open(file());
  for (const auto& [key, value] : typeTable()) EXPECT_EQ(readAll(*reopened, key), std::vector<Value>{value}) << key;
  EXPECT_EQ(reopened->keys(), order);
  EXPECT_TRUE(readAll(*reopened, "never_stored").empty());
}

TEST_F(PreferencesStoreTest, ChangesAreVisibleAtOnceAndKeepTheirPlaceInTheFile) {
  auto store = PreferencesStore::open(file());
  auto first = store->setString("a", "1");
  auto second = store->setInt("b", 2);
  auto third = store->setBool("c", true);
  EXPECT_EQ(store->getString("a"), "1");  // before any save
  EXPECT_TRUE(store->containsKey("c"));
  auto replace = store->setString("a", "changed");
  auto removal = store->remove("b");
  // Only the last change is awaited. The next line then requires the four earlier tasks to be
  // settled too, since a save must not overtake an earlier one.
  EXPECT_TRUE(test::await(removal));
  EXPECT_TRUE(first.done() && second.done() && third.done() && replace.done());

  // ordered_json keeps the order found in the file, where plain json would sort the keys. Had
  // replacing "a" moved it to the end, the dump would start with "c".
  auto onDisk = nlohmann::ordered_json::parse(readFile(file()));
  EXPECT_EQ(onDisk.dump(), R"({"a":"changed","c":true})");
  EXPECT_TRUE(test::await(store->clear()));
  EXPECT_TRUE(store->keys().empty());
  EXPECT_EQ(readAll(*PreferencesStore::open(file()), "a").size(), 0u);
}

TEST_F(PreferencesStoreTest, OpeningAMissingFileGivesAnEmptyStoreAndWritesNothing) {
  {
    auto store = PreferencesStore::open(file());
    EXPECT_TRUE(store->keys().empty());
    EXPECT_TRUE(test::await(store->remove("absent")));
    EXPECT_TRUE(store->flush());
  }
  // Neither removing an absent key nor flushing without changes may create even the folder.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(PreferencesStoreTest, SavesAtomicallyWithPrivateModes) {
  auto store = PreferencesStore::open(file());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(test::await(store->setInt("count", i)));
  // After 20 saves, a temporary file left behind by any of them would show up as a second entry.
  EXPECT_EQ(entries(folder()), std::set<std::string>{"shared_preferences.json"});
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(PreferencesStoreTest, RapidChangesLandInOrder) {
  auto store = PreferencesStore::open(file());
  std::vector<int> settledOrder;
  int failures = 0;
  // Declared after settledOrder and failures, so it is destroyed before them; the waiting
  // coroutines hold references to both.
  std::vector<async::Task<void>> waits;
  std::int64_t lastOnDisk = -1;
  bool wentBack = false;
  constexpr int kChanges = 300;
  for (int i = 1; i <= kChanges; ++i) {
    // Everything is passed as a parameter because the lambda object dies at the end of this
    // statement. Captures would dangle once the coroutine resumes, while parameters live in its
    // frame.
    waits.push_back([](async::Task<bool> save, int n, std::vector<int>& order, int& failed) -> async::Task<void> {
      if (!co_await save) ++failed;
      order.push_back(n);
    }(store->setInt("n", i), i, settledOrder, failures));
    // Running the loop only on every seventh change lets changes pile up between saves, so a save
    // can start while newer values are already waiting.
    if (i % 7 == 0) g_main_context_iteration(nullptr, FALSE);
    // The file is replaced whole, so every read sees a complete state.
    if (fs::exists(file())) {
      auto n = nlohmann::json::parse(readFile(file())).at("n").get<std::int64_t>();
      // Saves may skip values or be seen twice, so equal or larger numbers are fine; only a drop
      // means that an older state replaced a newer one.
      wentBack |= n < lastOnDisk;
      lastOnDisk = n;
    }
  }
  ASSERT_TRUE(test::pumpUntil([&] { return settledOrder.size() == kChanges; }));
  EXPECT_FALSE(wentBack);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(std::is_sorted(settledOrder.begin(), settledOrder.end()));
  EXPECT_EQ(nlohmann::json::parse(readFile(file())).at("n"), kChanges);
}

// Keeps GLib's worker threads busy for a few milliseconds, so a background
// save handed over now starts only after what the test does next.
void occupyWorkerThreads() {
  for (int i = 0; i < 20; ++i) {
    // Running the task in a thread takes a reference of its own, so ours can be dropped right
    // after.
    GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_run_in_thread(
        task, +[](GTask* t, gpointer, gpointer, GCancellable*) {
          g_usleep(3000);
          g_task_return_boolean(t, TRUE);
        });
    g_object_unref(task);
  }
}

TEST_F(PreferencesStoreTest, FlushAndDestructionNeverLoseTheNewestState) {
  // Each round writes its own numbers, so the value found tells which write won: round 3 sets 31,
  // 32 and 33. Even rounds load the worker threads first to hold back the save of 31's
  // counterpart; odd rounds let it start freely.
  for (int round = 0; round < 10; ++round) {
    {
      auto store = PreferencesStore::open(file());
      // An unawaited save still happens.
      (void)store->setInt("n", round * 10 + 1);
      if (round % 2 == 0) occupyWorkerThreads();
      g_main_context_iteration(nullptr, FALSE);  // hands the first save to a worker thread
      (void)store->setInt("n", round * 10 + 2);
      // flush() must have written the second value by the time it returns, even if the first save
      // is still queued or running in a worker thread.
      EXPECT_TRUE(store->flush());
      EXPECT_EQ(nlohmann::json::parse(readFile(file())).at("n"), round * 10 + 2);
      (void)store->setInt("n", round * 10 + 3);
    }                     // destroyed with a change never handed to the writer
    test::pumpFor(10ms);  // an older save still in flight must not land now
    EXPECT_EQ(PreferencesStore::open(file())->getInt("n"), round * 10 + 3);
  }
}

TEST_F(PreferencesStoreTest, CorruptFileIsAnErrorAndStaysUntouched) {
  // Besides broken syntax, this holds valid JSON whose root is not an object, text that is not
  // UTF-8, and an empty file, which must not be treated like a missing one.
  const std::vector<std::string> contents = {
      "not json", "{\"user\": \"half", "[1, 2]", "\"text\"", "null", "", "{\"user\": \"\xff\xfe\"}", "{} trailing",
  };
  for (const auto& content : contents) {
    writeFile(file(), content);
    try {
      PreferencesStore::open(file());
      ADD_FAILURE() << "opened: " << content;
    } catch (const StorageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(file().string()));
    }
    // A refused file keeps its exact bytes, and no backup or temporary file may appear beside it.
    EXPECT_EQ(readFile(file()), content);
    EXPECT_EQ(entries(folder()), std::set<std::string>{"shared_preferences.json"});
  }
  fs::remove(file());
  // A directory at the file's path exists but cannot be read as a file, so it must be an error and
  // not an empty store.
  fs::create_directories(file());
  EXPECT_THROW(PreferencesStore::open(file()), StorageError);
}

TEST_F(PreferencesStoreTest, ValuesOfOtherTypesSurviveUntouched) {
  // "huge" is 2^64 - 1, above the int64 maximum of 2^63 - 1, so getInt cannot return it. "mixed"
  // is no string list because of its number. Such keys count as present though no getter answers,
  // and saving another key must write them back unchanged.
  const std::string original =
      R"({"obj":{"x":[1,2]},"nothing":null,"huge":18446744073709551615,"mixed":["a",1],"user_id":"u1"})";
  writeFile(file(), original);
  auto store = PreferencesStore::open(file());
  for (const char* key : {"obj", "nothing", "huge", "mixed"}) {
    EXPECT_TRUE(store->containsKey(key));
    EXPECT_TRUE(readAll(*store, key).empty()) << key;
  }
  EXPECT_TRUE(test::await(store->setString("user_id", "u2")));
  auto onDisk = nlohmann::ordered_json::parse(readFile(file()));
  auto expected = nlohmann::ordered_json::parse(original);
  expected["user_id"] = "u2";
  EXPECT_EQ(onDisk, expected);
}

TEST_F(PreferencesStoreTest, UnstorableValuesAreRefusedAtOnceAndChangeNothing) {
  auto store = PreferencesStore::open(file());
  EXPECT_TRUE(test::await(store->setString("name", "kept")));
  EXPECT_TRUE(test::await(store->setDouble("ratio", 0.5)));
  const std::string bad = "caf\xe9";  // Latin-1, not UTF-8
  // The exception must come from the call itself, before any task is awaited; the cast only
  // discards the unused result.
  EXPECT_THROW((void)store->setString("name", bad), StorageError);
  EXPECT_THROW((void)store->setString(bad, "x"), StorageError);
  std::vector<std::string> list{"ok", bad};
  EXPECT_THROW((void)store->setStringList("list", list), StorageError);
  // JSON has no form for NaN or infinity. nlohmann::json would write null, and the value would be
  // lost at the next start.
  EXPECT_THROW((void)store->setDouble("ratio", std::numeric_limits<double>::quiet_NaN()), StorageError);
  EXPECT_THROW((void)store->setDouble("ratio", std::numeric_limits<double>::infinity()), StorageError);
  EXPECT_EQ(store->getString("name"), "kept");
  EXPECT_EQ(store->getDouble("ratio"), 0.5);
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"name", "ratio"}));
  EXPECT_TRUE(store->flush());
}

TEST_F(PreferencesStoreTest, FailedSaveReportsFalseKeepsTheValueAndALaterFlushSavesIt) {
  auto store = PreferencesStore::open(file());
  fs::create_directories(file());  // the file cannot be replaced by a directory
  test::LogCapture logs;
  EXPECT_FALSE(test::await(store->setString("api_key", "tenant-key-9876")));
  // A failed save does not roll back memory: the session goes on with the new value, and the store
  // must remember that it is still unsaved.
  EXPECT_EQ(store->getString("api_key"), "tenant-key-9876");
  EXPECT_TRUE(logs.contains("Preferences not saved"));
  EXPECT_FALSE(logs.contains("tenant-key-9876"));
  EXPECT_EQ(entries(folder()), std::set<std::string>{"shared_preferences.json"});  // no temp file left

  // This works because the directory is empty. No setter is called afterwards, so flush() has to
  // retry the state left over from the failed save.
  fs::remove(file());
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(PreferencesStore::open(file())->getString("api_key"), "tenant-key-9876");
}

TEST(PreferencesStoreDefaultPath, LivesInTheApplicationDataDirectory) {
  EXPECT_EQ(PreferencesStore::defaultPath(),
            fs::path(g_getenv("XDG_DATA_HOME")) / "com.example.quorlen" / "shared_preferences.json");
}

}  // namespace
}  // namespace quorlen::storage
