#include "app/core/notifications/notification_service.h"

namespace quorlen::app {

NotificationService::NotificationService(services::DesktopNotifier& notifier) : notifier_(&notifier) {}

async::Task<void> NotificationService::initialize() {
  // The notifier was set up (default action, icon, sound) when it was
  // created, once for the process; nothing more to prepare here.
  async::detach(registerForPush());
  co_return;
}

async::Task<void> NotificationService::registerForPush() { co_return; }

}  // namespace quorlen::app
