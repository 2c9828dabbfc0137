/*
 * Shared helpers for the tests: they drive the GLib default main context, make temporary files,
 * capture the log and read process maps. The waiting helpers poll on the calling thread, so
 * callbacks of the default context run inside them. Settling tasks needs a count remembered
 * earlier, at the start of the case. Log lines may arrive from other threads and are kept under a
 * lock.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <glib.h>

namespace quorlen::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Block briefly so an idle loop does not spin a core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

namespace {

// Cases before this one in a shared process may leave tasks waiting for good.
std::size_t freeRunningAtCaseStart = 0;

}  // namespace

void rememberFreeRunningTasks() { freeRunningAtCaseStart = async::freeRunningTaskCount(); }

bool settleFreeRunningTasks(std::chrono::milliseconds timeout) {
  const std::size_t baseline = freeRunningAtCaseStart;
  // The comparison is "at most": tasks left by earlier cases may also end meanwhile. With 2 at the
  // start and 5 now, three must finish.
  const bool settled = pumpUntil([&] { return async::freeRunningTaskCount() <= baseline; }, timeout);
  if (!settled) {
    fprintf(stderr, "%zu tasks still run on their own (%zu when the case began)\n", async::freeRunningTaskCount(),
            baseline);
  }
  return settled;
}

void pumpPending() {
  // Each turn may queue further events, which run too; a source that is always ready would keep
  // this from returning.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::string pseudoRandomBytes(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    // The seed must not be 0, since shifts and xors leave 0 unchanged. Each step yields 8 bytes
    // and the last copy is cut to fit: size 13 takes 8, then 5.
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    std::memcpy(out.data() + i, &seed, std::min<std::size_t>(8, size - i));
  }
  return out;
}

void writeBinaryFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string memoryMap(int pid) {
  std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/maps" : std::string("/proc/self/maps"));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool mapsFile(const std::string& name, int pid) { return memoryMap(pid).find(name) != std::string::npos; }

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "quorlen-test-XXXXXX").string();
  // g_mkdtemp fills in the X characters in place, so templ holds the real path only after it
  // succeeds.
  if (!g_mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

struct LogCapture::Shared {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

// The sink owns a share of the buffer, so a line being written on another thread while the capture
// is destroyed still has somewhere to go.
LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
  log::setSink([shared = shared_](log::Level, std::string_view line) {
    std::lock_guard lock(shared->mutex);
    shared->lines.emplace_back(line);
  });
}

LogCapture::~LogCapture() { log::setSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  // Returns a copy made under the lock, which lets contains() and joined() walk the lines while
  // logging goes on.
  return shared_->lines;
}

bool LogCapture::contains(const std::string& text) const {
  for (const auto& line : lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCapture::joined() const {
  std::string out;
  for (const auto& line : lines()) out += line + "\n";
  return out;
}

std::filesystem::path sourceDir() {
  const char* dir = std::getenv("QUORLEN_SOURCE_DIR");
  return dir ? dir : QUORLEN_DEFAULT_SOURCE_DIR;
}

std::filesystem::path buildDir() {
  const char* dir = std::getenv("QUORLEN_BUILD_DIR");
  return dir ? dir : QUORLEN_DEFAULT_BUILD_DIR;
}

}  // namespace quorlen::test
