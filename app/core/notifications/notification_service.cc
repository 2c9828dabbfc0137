/*
 * Configures the desktop notifier it is given and starts a push registration that completes at
 * once; the notifier is kept as a pointer, so it must outlive this service.
 */
#include "app/core/notifications/notification_service.h"

namespace quorlen::app {

NotificationService::NotificationService(services::DesktopNotifier& notifier) : notifier_(&notifier) {}

async::Task<void> NotificationService::initialize() {
  services::DesktopNotifier::Settings settings;
  settings.defaultActionName = kDefaultActionName;
  settings.suppressSound = false;
  notifier_->initialize(std::move(settings));
  async::detach(registerForPush());
  co_return;
}

async::Task<void> NotificationService::registerForPush() { co_return; }

}  // namespace quorlen::app
