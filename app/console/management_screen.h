#pragma once

#include <optional>
#include <string>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The management console.
class ManagementScreen : public PlaceholderScreen {
 public:
  explicit ManagementScreen(std::optional<std::string> initialTab = std::nullopt);

  // The key of the tab opened first ("tabObservability", "tabSkillGap", …).
  const std::optional<std::string>& initialTab() const { return initialTab_; }

 private:
  std::optional<std::string> initialTab_;
};

}  // namespace quorlen::app
