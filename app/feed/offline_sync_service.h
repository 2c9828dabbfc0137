#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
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

  // Appends one history record (the keys of the online post, then
  // "queuedAt"). Never fails.
  async::Task<void> queueOfflineAttempt(std::string videoId, std::string companyId, double watchDuration,
                                        double completionRate, bool quizPassed, std::string deviceType,
                                        std::vector<std::string> metadataTags);
  // The records queued so far, oldest first. Kept in memory for now.
  const std::vector<nlohmann::ordered_json>& pendingAttempts() const { return pending_; }

 private:
  storage::PreferencesStore& preferences_;
  ApiService& api_;
  AuthService& auth_;
  http::Client client_;
  std::vector<nlohmann::ordered_json> pending_;
};

}  // namespace quorlen::services
