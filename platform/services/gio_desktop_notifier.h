#pragma once

#include <glibmm/refptr.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/services/desktop_notifier.h"

namespace Gio {
class Application;
}

namespace quorlen::services {

// GNotification through the application. GLib sends without checking and
// then logs CRITICALs (no session bus) or a warning (no notification daemon),
// so a notification goes out only when the application is registered on a
// session bus and org.freedesktop.Notifications has an owner or can be
// activated. That is asked on the bus asynchronously for every notification;
// otherwise it is dropped with a debug line. Clicking a notification runs
// "app.open-notification" with its id, which does nothing by default.
class GioDesktopNotifier final : public DesktopNotifier {
 public:
  explicit GioDesktopNotifier(Glib::RefPtr<Gio::Application> application);
  ~GioDesktopNotifier() override;

  void show(std::string id, std::string title, std::string body) override;

  static constexpr const char* kDefaultAction = "open-notification";

 private:
  static async::Task<void> deliver(Glib::RefPtr<Gio::Application> application, std::string id, std::string title,
                                   std::string body);

  Glib::RefPtr<Gio::Application> application_;
  async::TaskScope scope_;
};

}  // namespace quorlen::services
