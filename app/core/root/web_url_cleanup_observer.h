#pragma once

#include <functional>
#include <vector>

#include <sigc++/connection.h>

#include "platform/ui/navigation/navigator_observer.h"

namespace quorlen::app {

// Logs the sign-in state after every page push and pop, once the next frame
// is drawn. The web build cleans its address bar here; on the desktop the
// only address is the start query the root holds, which `cleanAddress`
// cleans.
class WebUrlCleanupObserver : public ui::NavigatorObserver {
 public:
  explicit WebUrlCleanupObserver(std::function<void()> cleanAddress = {}) : cleanAddress_(std::move(cleanAddress)) {}
  ~WebUrlCleanupObserver() override;
  WebUrlCleanupObserver(const WebUrlCleanupObserver&) = delete;
  WebUrlCleanupObserver& operator=(const WebUrlCleanupObserver&) = delete;

  void didPush(ui::Route& route, ui::Route* previous) override;
  void didPop(ui::Route& route, ui::Route* previous) override;

 private:
  void scheduleAfterFrame();
  bool afterFrame();

  std::function<void()> cleanAddress_;
  std::vector<sigc::connection> pending_;
};

}  // namespace quorlen::app
