#pragma once

#include "platform/http/client.h"

namespace quorlen::storage {
class PreferencesStore;
}

namespace quorlen::services {

class ApiService;
class AuthService;

// Watch history recorded while offline, kept in the preferences and replayed to
// the backend on its own long-lived client. Built once by the service locator;
// replays nothing until asked.
class OfflineSyncService {
 public:
  OfflineSyncService(storage::PreferencesStore& preferences, ApiService& api, AuthService& auth);
  OfflineSyncService(const OfflineSyncService&) = delete;
  OfflineSyncService& operator=(const OfflineSyncService&) = delete;

 private:
  storage::PreferencesStore& preferences_;
  ApiService& api_;
  AuthService& auth_;
  http::Client client_;
};

}  // namespace quorlen::services
