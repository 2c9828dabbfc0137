#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class UgcService;
class StorageService;
}  // namespace quorlen::services

namespace quorlen::app {

// The field tips the user records and sends for moderation, with their
// uploads. Starts empty.
class UgcProvider : public ui::ChangeNotifier {
 public:
  UgcProvider(services::UgcService& ugc, services::StorageService& storage);

 private:
  services::UgcService& ugc_;
  services::StorageService& storage_;
};

}  // namespace quorlen::app
