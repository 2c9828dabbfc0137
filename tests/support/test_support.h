#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/log/log.h"

namespace quorlen::test {

using namespace std::chrono_literals;

// How long a wait for something that must happen may take by default. A
// passing wait returns as soon as its condition holds, so this only decides
// when a hang is reported: generous enough for a machine whose every core is
// busy, and inside ctest's limit per test (300 s unless a test sets its own).
inline constexpr std::chrono::milliseconds kPatience = 120s;

// Runs the GLib default main context until `done` holds or `timeout` passes.
// Returns whether `done` held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);
// Runs the loop for a fixed real time. Not for asserting that something does
// not happen: that needs the fake clock or a signal.
void pumpFor(std::chrono::milliseconds duration);
// Runs every pending event, without waiting.
void pumpPending();
// Runs the loop until no more tasks run on their own than when the case
// began, or `timeout` passes: a reply the case's pages left in flight then
// reaches that case's services, not the next case's after they are gone.
// Returns whether they settled. The UI test main takes the count at the start
// of each case (rememberFreeRunningTasks).
bool settleFreeRunningTasks(std::chrono::milliseconds timeout = 10s);
void rememberFreeRunningTasks();

// Pumps until the task finishes and returns its result (rethrows its error).
// Fails the test (and throws) when it does not finish within the timeout.
template <typename T>
T await(async::Task<T>& task, std::chrono::milliseconds timeout = kPatience);
template <typename T>
T await(async::Task<T>&& task, std::chrono::milliseconds timeout = kPatience) {
  return await(task, timeout);
}

// A directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Collects every log line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& text) const;
  std::string joined() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// `size` bytes that no compressor or cache can shortcut, the same for the
// same seed (xorshift: fast enough for megabytes under the sanitizers).
std::string pseudoRandomBytes(std::size_t size, std::uint64_t seed = 0x9E3779B97F4A7C15ull);
// Writes `data` to `path` as it is, replacing the file.
void writeBinaryFile(const std::filesystem::path& path, const std::string& data);

// The memory map of process `pid` (0: this one), as /proc lists it.
std::string memoryMap(int pid = 0);
// Whether process `pid` (0: this one) maps a file whose path contains `name`.
bool mapsFile(const std::string& name, int pid = 0);

// Paths of the source and build trees (set by CTest).
std::filesystem::path sourceDir();
std::filesystem::path buildDir();

class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename T>
T await(async::Task<T>& task, std::chrono::milliseconds timeout) {
  if (!pumpUntil([&] { return task.done(); }, timeout)) throw TimeoutError("task did not finish in time");
  return task.result();
}

}  // namespace quorlen::test
