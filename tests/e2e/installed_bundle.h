#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace quorlen::test {

// The bundle as `cmake --install` lays it out, in a fresh prefix, with its
// own ".env".
class InstalledBundle {
 public:
  explicit InstalledBundle(const std::string& env = "API_BASE_URL=http://127.0.0.1:9\n");

  std::filesystem::path executable() const { return dir_.path() / "quorlen"; }
  // LSAN_OPTIONS for the program: the suite's leak suppressions plus those
  // only the installed program needs (installed_program_lsan.supp).
  std::string leakOptions() const;
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace quorlen::test
