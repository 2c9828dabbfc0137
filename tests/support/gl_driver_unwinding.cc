// Linked into the test programs that load the GL driver. llvmpipe's JIT
// registers unwind tables at run time; libgcc's unwinder then allocates while
// holding its lock to sort them, and AddressSanitizer's slow unwinding of that
// allocation asks the same unwinder for the same lock: the thread waits on
// itself for ever. ctest runs these programs with fast unwinding on malloc;
// this does the same when a program is started by hand with the project's
// usual ASAN_OPTIONS (fast_unwind_on_malloc=0), by restarting it once with
// the setting appended.

#if defined(__SANITIZE_ADDRESS__)

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kFastUnwind = "fast_unwind_on_malloc=1";

// The value a sanitizer reads last for `flag`, or empty.
std::string lastSetting(const std::string& options, const std::string& flag) {
  std::string value;
  std::size_t start = 0;
  while (start <= options.size()) {
    std::size_t end = options.find_first_of(": ", start);
    if (end == std::string::npos) end = options.size();
    const std::string item = options.substr(start, end - start);
    if (item.rfind(flag + "=", 0) == 0) value = item.substr(flag.size() + 1);
    start = end + 1;
  }
  return value;
}

[[maybe_unused]] const bool restartedWithFastUnwinding = [] {
  const char* current = std::getenv("ASAN_OPTIONS");
  const std::string options = current ? current : "";
  const std::string value = lastSetting(options, "fast_unwind_on_malloc");
  if (value.empty() || value == "1" || value == "true") return false;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = line.find('\0', start);
    args.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (args.empty()) return false;
  const std::string updated = options + ":" + kFastUnwind;
  setenv("ASAN_OPTIONS", updated.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  // Not restarted: run on as started.
  return false;
}();

}  // namespace

#endif
