/*
 * Gives the test process a private home directory and deletes it at exit; it has to run before
 * anything reads and caches the XDG paths.
 */
#include "tests/support/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <glib.h>

namespace quorlen::test {
namespace {
std::string* isolatedRoot = nullptr;
}

void isolateUserDirectories() {
  if (isolatedRoot) return;
  std::string templ = (std::filesystem::temp_directory_path() / "quorlen-home-XXXXXX").string();
  if (!g_mkdtemp(templ.data())) std::abort();
  // Allocated and never deleted, so the exit handler can still read it. Being non-null also makes
  // a second call do nothing.
  isolatedRoot = new std::string(templ);
  for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(templ + "/" + sub);
  setenv("XDG_DATA_HOME", (templ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (templ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (templ + "/cache").c_str(), 1);
  setenv("HOME", templ.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(*isolatedRoot, ec);
  });
}

}  // namespace quorlen::test
