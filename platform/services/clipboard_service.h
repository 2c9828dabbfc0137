#pragma once

#include <optional>
#include <string>

#include "platform/async/task.h"

namespace quorlen::services {

// The desktop clipboard (the CLIPBOARD selection, what Ctrl+C/Ctrl+V use).
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;

  // Invalid UTF-8 is replaced (U+FFFD), never passed to other apps.
  virtual void setText(std::string text) = 0;
  // nullopt when the clipboard holds no text.
  virtual async::Task<std::optional<std::string>> getText() = 0;
};

}  // namespace quorlen::services
