#pragma once

#include "platform/async/task.h"
#include "platform/services/desktop_notifier.h"

namespace quorlen::app {

// Holds the process's desktop-notification component. Push messaging does
// not exist on this desktop, so its registration hook does nothing; the app
// shows unread notifications inside its own screens and sends none through
// here. A desktop without a notification daemon changes nothing: the notifier
// then simply shows nothing.
class NotificationService {
 public:
  // The label of the action a click on a notification runs (no handler is
  // attached to it).
  static constexpr const char* kDefaultActionName = "Open notification";

  explicit NotificationService(services::DesktopNotifier& notifier);

  // Sets the notifier up (default action, the desktop's icon, sound on; once
  // for the process), then starts the push hook without waiting for it.
  async::Task<void> initialize();
  // Called at start-up and after every sign-in; nobody waits for it.
  async::Task<void> registerForPush();

  services::DesktopNotifier& notifier() const { return *notifier_; }

 private:
  services::DesktopNotifier* notifier_;
};

}  // namespace quorlen::app
