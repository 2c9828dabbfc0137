/*
 * Checks that FileReader returns a file's bytes unchanged, enforces its size limit, names the path
 * and reason in its errors, and neither blocks the main loop nor resumes a destroyed task. Regular
 * files cover content and errors. The pending cases use a named pipe, where the test decides when
 * the reader gets data and when it sees the end.
 */
#include "platform/storage/file_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/storage_error.h"
#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The temporary stream is closed at the end of the statement, so the content is in the file before
// a read can start.
void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// A named pipe holds a reader inside open()/read() until something writes:
// a read that is certainly still pending.
class Pipe {
 public:
  explicit Pipe(fs::path path) : path_(std::move(path)) { EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0); }
  ~Pipe() { close(); }
  // True once a reader has the pipe open (the writer's open needs one).
  bool openWriter() {
    // A non-blocking open for writing fails while nobody reads the pipe, so this can be polled
    // from the main loop without hanging it.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    return fd_ >= 0;
  }
  void write(const std::string& text) { EXPECT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size())); }
  void close() {
    // The descriptor is reset as it is closed, so the destructor does nothing after an explicit
    // close().
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// The links in /proc/self/fd hold resolved paths, hence the canonical path for comparison. A
// descriptor that vanishes during the scan gives an empty link, which matches nothing.
bool openInThisProcess(const fs::path& path) {
  const fs::path target = fs::canonical(path);
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) == target) return true;
  }
  return false;
}

class FileReaderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(FileReaderTest, GivesTheBytesAsTheyAre) {
  struct Case {
    std::string name, content;
    std::size_t maxBytes;
  };
  // The explicit length 5 keeps the NUL byte in the binary case; a plain literal would end after
  // "a". The last case has size equal to the limit and must pass, while 20001 bytes against 20000
  // fails in the next test.
  std::vector<Case> cases = {
      {"empty", "", 16},
      {"text", "Olá, ação ✓\n", FileReader::kDefaultMaxBytes},
      {"binary", std::string("a\0b\xff\xfe", 5), 16},
      {"exactly the limit", std::string(20000, 'x'), 20000},
  };
  for (const auto& c : cases) {
    writeFile(dir.path() / c.name, c.content);
    EXPECT_EQ(test::await(FileReader::read(dir.path() / c.name, c.maxBytes)), c.content) << c.name;
  }
}

TEST_F(FileReaderTest, RefusesMissingUnreadableAndTooLargeFiles) {
  writeFile(dir.path() / "big", std::string(20001, 'x'));
  fs::create_directories(dir.path() / "folder");
  struct Case {
    std::string name, reason;
  };
  std::vector<Case> cases = {
      {"missing", "No such file"},
      {"folder", "directory"},
      {"big", "larger than 20000 bytes"},
  };
  for (const auto& c : cases) {
    auto path = dir.path() / c.name;
    try {
      test::await(FileReader::read(path, 20000));
      ADD_FAILURE() << c.name << " was read";
    } catch (const StorageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(path.string())) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.name;
    }
  }
}

TEST_F(FileReaderTest, TheLoopRunsWhileTheFileIsRead) {
  Pipe pipe(dir.path() / "slow");
  auto task = FileReader::read(dir.path() / "slow");
  ASSERT_TRUE(test::pumpUntil([&] { return pipe.openWriter(); }));
  test::pumpPending();
  EXPECT_FALSE(task.done());
  pipe.write("late page");
  // Closing the only writer is what gives the reader its end of file; until then it would wait for
  // more bytes.
  pipe.close();
  EXPECT_EQ(test::await(task), "late page");
}

TEST_F(FileReaderTest, DestroyingTheTaskDropsThePendingRead) {
  Pipe pipe(dir.path() / "slow");
  bool resumed = false;
  auto reader = [](fs::path path, bool* resumed) -> async::Task<void> {
    auto read = FileReader::read(std::move(path));
    co_await read;
    *resumed = true;
  };
  {
    // Waiting for the writer's open proves that the read has really begun before the scope ends
    // and destroys the task.
    auto task = reader(dir.path() / "slow", &resumed);
    ASSERT_TRUE(test::pumpUntil([&] { return pipe.openWriter(); }));
  }
  pipe.write("too late");
  pipe.close();
  // The cancelled load still reports back once, and lets go of the pipe only
  // after that; it must find nothing to resume.
  ASSERT_TRUE(test::pumpUntil([&] { return !openInThisProcess(dir.path() / "slow"); }));
  test::pumpPending();
  EXPECT_FALSE(resumed);
  writeFile(dir.path() / "next", "next");
  EXPECT_EQ(test::await(FileReader::read(dir.path() / "next")), "next");
}

}  // namespace
}  // namespace quorlen::storage
