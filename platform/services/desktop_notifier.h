#pragma once

#include <string>

namespace quorlen::services {

// Desktop notifications (the desktop's notification bubbles). Fire and
// forget: a desktop without a notification service simply shows nothing.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;

  // A later notification with the same id replaces the earlier one.
  virtual void show(std::string id, std::string title, std::string body) = 0;
};

}  // namespace quorlen::services
