#pragma once

#include <vector>

#include <sigc++/connection.h>

#include "platform/ui/navigation/navigator_observer.h"

namespace quorlen::app {

// Logs the sign-in state after every page push and pop, once the next frame
// is drawn. The web build cleans its address bar here; on the desktop there
// is no address, so it changes nothing.
class WebUrlCleanupObserver : public ui::NavigatorObserver {
 public:
  WebUrlCleanupObserver() = default;
  ~WebUrlCleanupObserver() override;
  WebUrlCleanupObserver(const WebUrlCleanupObserver&) = delete;
  WebUrlCleanupObserver& operator=(const WebUrlCleanupObserver&) = delete;

  void didPush(ui::Route& route, ui::Route* previous) override;
  void didPop(ui::Route& route, ui::Route* previous) override;

 private:
  void scheduleAfterFrame();
  bool afterFrame();

  std::vector<sigc::connection> pending_;
};

}  // namespace quorlen::app
