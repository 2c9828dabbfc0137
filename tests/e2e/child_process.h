#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::test {

// A program started as a user would start it, its stdout and stderr going
// to one file. Killed when the object goes while it still runs.
class ChildProcess {
 public:
  // Changes to the test's own environment: a value sets the variable,
  // nullopt removes it.
  using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

  ChildProcess(const std::filesystem::path& program, std::vector<std::string> args, const std::filesystem::path& output,
               const EnvironmentChanges& changes = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Exit status (128 + signal when killed), or nullopt when still running
  // after `timeout` (a zero timeout only looks).
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_;
};

}  // namespace quorlen::test
