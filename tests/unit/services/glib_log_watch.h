#pragma once

#include <string>
#include <vector>

namespace quorlen::test {

// Records GLib's own warnings and criticals (g_warning, g_return_if_fail)
// from the moment it is created. Tests run without G_DEBUG, so this is how
// they see a CRITICAL. The messages are still printed.
class GlibLogWatch {
 public:
  GlibLogWatch();
  std::vector<std::string> problems() const;
};

}  // namespace quorlen::test
