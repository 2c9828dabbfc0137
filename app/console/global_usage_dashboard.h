#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The platform operators' dashboard (1 opens on health, else companies). Not built yet: a named page that keeps its
// arguments.
class GlobalUsageDashboard : public PlaceholderScreen {
 public:
  GlobalUsageDashboard(int initialTab, bool standalone);
  int initialTab() const { return initialTab_; }
  bool standalone() const { return standalone_; }

 private:
  int initialTab_;
  bool standalone_;
};

}  // namespace quorlen::app
