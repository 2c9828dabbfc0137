#include "tests/support/hang_report.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace quorlen::test {
namespace {

// How long before CTest's kill the stacks are printed.
constexpr int kMarginSeconds = 30;

void printStacks(int elapsed) {
  std::fprintf(stderr, "\n*** still running after %d s; every thread's stack follows\n", elapsed);
  std::fflush(stderr);
  // Where Yama restricts ptrace, a process must allow its own debugger.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {"gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt 40", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = 0;
  if (posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
  } else {
    std::fprintf(stderr, "*** gdb is not installed: no stacks\n");
  }
  posix_spawn_file_actions_destroy(&actions);
  std::fflush(stderr);
}

}  // namespace

void HangReport::start() {
  const char* value = std::getenv("QUORLEN_TEST_TIMEOUT_SECONDS");
  const int timeout = value ? std::atoi(value) : 0;
  if (timeout <= kMarginSeconds) return;
  // Plain sleeps and no GLib: the loop, or a lock it takes, may be what hangs.
  std::thread([wait = timeout - kMarginSeconds] {
    std::this_thread::sleep_for(std::chrono::seconds(wait));
    printStacks(wait);
  }).detach();
}

}  // namespace quorlen::test
