#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ComplianceService;
}

namespace quorlen::app {

// Compliance records of the console. Starts with an empty list, not loading.
class ComplianceProvider : public ui::ChangeNotifier {
 public:
  explicit ComplianceProvider(services::ComplianceService& compliance);

 private:
  services::ComplianceService& compliance_;
};

}  // namespace quorlen::app
