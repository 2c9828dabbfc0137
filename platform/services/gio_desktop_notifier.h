#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glibmm/refptr.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/services/desktop_notifier.h"

namespace Gio {
class Application;
}

namespace quorlen::services {

// Notifications through org.freedesktop.Notifications on the application's
// session bus. GNotification cannot carry the label of a default action, so
// Notify is called directly. A notification goes out only when the
// application is registered on a session bus and the notification service has
// an owner or can be activated (asked on the bus, asynchronously, for every
// notification); otherwise it is dropped with a debug line. Nothing listens
// for clicks: activating a notification runs no handler.
class GioDesktopNotifier final : public DesktopNotifier {
 public:
  explicit GioDesktopNotifier(Glib::RefPtr<Gio::Application> application);
  ~GioDesktopNotifier() override;

  void initialize(Settings settings) override;
  void show(std::string id, std::string title, std::string body) override;

  // The action key the notification service reports for a click on the
  // notification itself.
  static constexpr const char* kDefaultActionKey = "default";

 private:
  struct Shared {
    std::optional<Settings> settings;
    // The service's id of the last notification shown under each of our ids,
    // so that a later one replaces it.
    std::map<std::string, std::uint32_t> shownIds;
  };

  static async::Task<void> deliver(Glib::RefPtr<Gio::Application> application, std::shared_ptr<Shared> shared,
                                   std::string id, std::string title, std::string body);

  Glib::RefPtr<Gio::Application> application_;
  std::shared_ptr<Shared> shared_;
  async::TaskScope scope_;
};

}  // namespace quorlen::services
