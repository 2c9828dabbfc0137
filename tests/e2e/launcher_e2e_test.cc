#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/e2e/x11_windows.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;

// Installs the bundle as `cmake --install` lays it out, into a fresh prefix.
class InstalledBundle {
 public:
  explicit InstalledBundle(const std::string& env = "API_BASE_URL=http://127.0.0.1:9\n") {
    std::string command = std::string(CMAKE_COMMAND_PATH) + " --install '" + buildDir().string() + "' --prefix '" +
                          dir_.path().string() + "' --component bundle > '" + (dir_.path() / "install.log").string() +
                          "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cmake --install failed");
    std::ofstream(dir_.path() / "data" / "assets" / ".env") << env;
  }
  std::filesystem::path executable() const { return dir_.path() / "quorlen"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

class Process {
 public:
  Process(const std::filesystem::path& program, std::vector<std::string> args, const std::filesystem::path& output)
      : output_(output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // Exit status, or nullopt when still running after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  std::string output() const {
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::filesystem::path output_;
};

std::optional<X11Window> waitForViewableWindow(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& w : windowsOfProcess(pid)) {
      if (w.viewable) return w;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

TEST(InstalledLauncher, OpensItsWindowOnTheSplashAndEndsCleanlyWhenClosed) {
  InstalledBundle bundle;
  ASSERT_TRUE(std::filesystem::exists(bundle.root() / "lib" / "libquorlen_app.so"));
  ASSERT_TRUE(std::filesystem::exists(bundle.root() / "share" / "applications" / "com.example.quorlen.desktop"));
  Process launcher(bundle.executable(), {"a", "b"}, bundle.root() / "out.log");
  ASSERT_GT(launcher.pid(), 0);
  auto window = waitForViewableWindow(launcher.pid(), 20s);
  ASSERT_TRUE(window) << launcher.output();
  EXPECT_EQ(window->title, "Quorlen");
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  requestClose(window->id);
  auto status = launcher.waitForExit(15s);
  ASSERT_TRUE(status) << "the launcher did not end after its window was closed";
  EXPECT_EQ(*status, 0) << launcher.output();
}

TEST(InstalledLauncher, TwoStartsGiveTwoIndependentWindows) {
  InstalledBundle bundle;
  Process first(bundle.executable(), {}, bundle.root() / "first.log");
  Process second(bundle.executable(), {}, bundle.root() / "second.log");
  auto w1 = waitForViewableWindow(first.pid(), 20s);
  auto w2 = waitForViewableWindow(second.pid(), 20s);
  ASSERT_TRUE(w1 && w2) << first.output() << second.output();
  EXPECT_NE(w1->id, w2->id);
  requestClose(w1->id);
  ASSERT_EQ(first.waitForExit(15s), 0) << first.output();
  EXPECT_FALSE(second.waitForExit(200ms)) << "closing one instance ended the other";
  requestClose(w2->id);
  EXPECT_EQ(second.waitForExit(15s), 0) << second.output();
}

TEST(InstalledLauncher, EmptyConfigurationEndsStartUpWithoutAWindow) {
  InstalledBundle bundle("");
  Process launcher(bundle.executable(), {}, bundle.root() / "out.log");
  auto status = launcher.waitForExit(20s);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(launcher.output().find("empty"), std::string::npos) << launcher.output();
  EXPECT_TRUE(windowsOfProcess(launcher.pid()).empty());
}

}  // namespace
}  // namespace quorlen::test
