#pragma once

#include <string>

namespace quorlen::services {

// Desktop notifications (the desktop's notification bubbles). Fire and
// forget: a desktop without a notification service simply shows nothing.
class DesktopNotifier {
 public:
  struct Settings {
    // The label of the action a click on a notification runs; empty: none.
    std::string defaultActionName;
    // Empty: the desktop's default icon.
    std::string icon;
    bool suppressSound = false;
  };

  virtual ~DesktopNotifier() = default;

  // Prepares notifications once for the process: the first call's settings
  // hold for every later notification; further calls change nothing.
  virtual void initialize(Settings settings) = 0;

  // A later notification with the same id replaces the earlier one.
  virtual void show(std::string id, std::string title, std::string body) = 0;
};

}  // namespace quorlen::services
