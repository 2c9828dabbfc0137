#pragma once

#include <functional>
#include <string>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The platform operators' dashboard (1 opens on health, else companies). Not built yet: a named page that keeps its
// arguments.
class GlobalUsageDashboard : public PlaceholderScreen {
 public:
  // Called with a company's tenant key and display name when the operator acts inside it.
  using Impersonate = std::function<void(std::string apiKey, std::string appName)>;

  GlobalUsageDashboard(int initialTab, bool standalone, Impersonate onImpersonate = {});
  int initialTab() const { return initialTab_; }
  bool standalone() const { return standalone_; }
  const Impersonate& onImpersonate() const { return onImpersonate_; }

 private:
  int initialTab_;
  bool standalone_;
  Impersonate onImpersonate_;
};

}  // namespace quorlen::app
