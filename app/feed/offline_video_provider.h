#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class OfflineVideoService;
class OfflineSyncService;
}  // namespace quorlen::services

namespace quorlen::app {

// The one offline state of the run: connectivity, the stored videos, download
// progress per video and the last offline error. Starts empty.
class OfflineVideoProvider : public ui::ChangeNotifier {
 public:
  OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync);

 private:
  services::OfflineVideoService& store_;
  services::OfflineSyncService& sync_;
};

}  // namespace quorlen::app
