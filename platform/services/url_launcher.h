#pragma once

#include <string>

#include "platform/async/task.h"

namespace quorlen::services {

// Opens web and mail addresses with the desktop's default handler. Only the
// addresses UrlPolicy allows ever reach the desktop; others give false.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // Whether launch() would pass the address on (not whether a handler is
  // installed: that is known only when launching).
  virtual bool canLaunch(const std::string& url) const = 0;
  // True once a handler took the address.
  virtual async::Task<bool> launch(std::string url) = 0;
};

}  // namespace quorlen::services
