/*
 * After each page push or pop, queues an idle callback that cleans the address and logs whether
 * someone is signed in. The connections wait in pending_ until their callback runs or the observer
 * goes.
 */
#include "app/core/root/web_url_cleanup_observer.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"

namespace quorlen::app {

WebUrlCleanupObserver::~WebUrlCleanupObserver() {
  // Keeps callbacks still queued from running on a destroyed observer.
  for (auto& connection : pending_) connection.disconnect();
}

void WebUrlCleanupObserver::didPush(ui::Route& /*route*/, ui::Route* /*previous*/) { scheduleAfterFrame(); }

void WebUrlCleanupObserver::didPop(ui::Route& /*route*/, ui::Route* /*previous*/) { scheduleAfterFrame(); }

void WebUrlCleanupObserver::scheduleAfterFrame() {
  // Below the redraw priority: runs once the frame showing the change is drawn.
  pending_.push_back(
      Glib::signal_idle().connect(sigc::mem_fun(*this, &WebUrlCleanupObserver::afterFrame), GDK_PRIORITY_REDRAW + 10));
}

bool WebUrlCleanupObserver::afterFrame() {
  // Idle callbacks of equal priority run in the order they were added, so the first entry is the
  // one running now.
  if (!pending_.empty()) pending_.erase(pending_.begin());
  if (cleanAddress_) cleanAddress_();
  try {
    const bool authenticated = sl().get<services::AuthService>()->isAuthenticated();
    log::debug(std::string("👀 WebUrlCleanupObserver: isAuthenticated=") + (authenticated ? "true" : "false"));
  } catch (const std::exception& e) {
    log::error(std::string("Error in WebUrlCleanupObserver: ") + e.what());
  }
  // Returning false removes the idle source, so each push or pop gives one run.
  return false;
}

}  // namespace quorlen::app
