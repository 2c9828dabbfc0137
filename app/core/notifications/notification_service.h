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
  // What activating a notification does. The desktop notifier registers it
  // (as its "open-notification" action) when it is created; GNotification
  // gives a default action no visible label.
  static constexpr const char* kDefaultActionName = "Open notification";

  explicit NotificationService(services::DesktopNotifier& notifier);

  // Starts the push hook without waiting for it; never fails.
  async::Task<void> initialize();
  // Called at start-up and after every sign-in; nobody waits for it.
  async::Task<void> registerForPush();

  services::DesktopNotifier& notifier() const { return *notifier_; }

 private:
  services::DesktopNotifier* notifier_;
};

}  // namespace quorlen::app
