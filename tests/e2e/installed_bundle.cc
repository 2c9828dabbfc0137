/*
 * Installs the build's bundle component into a temporary directory through a shell command, adds
 * the given .env, and merges the leak suppressions for a program started from there into one file.
 */
#include "tests/e2e/installed_bundle.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorlen::test {

InstalledBundle::InstalledBundle(const std::string& env) {
  std::string command = std::string(CMAKE_COMMAND_PATH) + " --install '" + buildDir().string() + "' --prefix '" +
                        dir_.path().string() + "' --component bundle > '" + (dir_.path() / "install.log").string() +
                        "' 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cmake --install failed");
  // Follows the install because ofstream creates no directories.
  std::ofstream(dir_.path() / "data" / "assets" / ".env") << env;
}

std::string InstalledBundle::leakOptions() const {
  std::string options = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
  const std::string key = "suppressions=";
  const auto at = options.find(key);
  std::ostringstream rules;
  if (at != std::string::npos) {
    const auto start = at + key.size();
    const auto end = options.find(':', start);
    rules << std::ifstream(options.substr(start, end - start)).rdbuf();
    // "suppressions=a.supp:verbosity=1" becomes "verbosity=1": the separator goes too, and the
    // merged file's entry is appended below.
    options.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  // The newline keeps the last rule of the first file from running into the next.
  rules << "\n" << std::ifstream(INSTALLED_PROGRAM_LSAN_SUPP).rdbuf();
  const auto combined = dir_.path() / "lsan.supp";
  std::ofstream(combined) << rules.str();
  if (!options.empty() && options.back() != ':') options += ':';
  return options + key + combined.string();
}

}  // namespace quorlen::test
