#include "tests/e2e/installed_bundle.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quorlen::test {

InstalledBundle::InstalledBundle(const std::string& env) {
  std::string command = std::string(CMAKE_COMMAND_PATH) + " --install '" + buildDir().string() + "' --prefix '" +
                        dir_.path().string() + "' --component bundle > '" + (dir_.path() / "install.log").string() +
                        "' 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cmake --install failed");
  std::ofstream(dir_.path() / "data" / "assets" / ".env") << env;
}

}  // namespace quorlen::test
