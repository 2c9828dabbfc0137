#include "app/feed/offline_sync_service.h"

namespace quorlen::services {

OfflineSyncService::OfflineSyncService(storage::PreferencesStore& preferences, ApiService& api, AuthService& auth)
    : preferences_(preferences), api_(api), auth_(auth) {}

}  // namespace quorlen::services
