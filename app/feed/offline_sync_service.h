#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feed/offline_waiters.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/http/client.h"

namespace quorlen::storage {
class PreferencesStore;
}

namespace quorlen::services {

class ApiService;
class AuthService;

// Watch history recorded while offline, kept in the preferences
// ("pending_offline_attempts", a JSON array, oldest first) and replayed to
// the backend on its own long-lived client. Each record carries the id of the
// learner who made it, which is never posted: a replay sends only the
// signed-in learner's records and leaves the others queued. Built once by the
// service locator; replays nothing until asked.
class OfflineSyncService {
 public:
  static constexpr const char* kQueueKey = "pending_offline_attempts";
  // Client-only member of a record.
  static constexpr const char* kOwnerMember = "ownerUserId";

  OfflineSyncService(storage::PreferencesStore& preferences, ApiService& api, AuthService& auth);
  ~OfflineSyncService();
  OfflineSyncService(const OfflineSyncService&) = delete;
  OfflineSyncService& operator=(const OfflineSyncService&) = delete;

  // Appends one history record (the keys of the online post, then
  // "queuedAt") of the learner `viewerId`, who watched it, whoever is signed
  // in by now. Never fails (logs).
  async::Task<void> queueOfflineAttempt(std::string videoId, std::string companyId, double watchDuration,
                                        double completionRate, bool quizPassed, std::string deviceType,
                                        std::vector<std::string> metadataTags, std::string viewerId);
  // Posts the signed-in learner's records; those answered 200/201 with a
  // JSON object leave the queue as it is stored when the replay ends, so
  // records queued meanwhile stay. One replay runs at a time: a request
  // during one runs once more after it. Completes when the replay it asked
  // for has ended.
  async::Task<void> syncPendingAttempts();
  // The stored queue, oldest first. The reference holds until the next call.
  const std::vector<nlohmann::ordered_json>& pendingAttempts();

 private:
  std::vector<nlohmann::ordered_json> readQueue() const;
  async::Task<bool> saveQueue(std::vector<nlohmann::ordered_json> queue);
  async::Task<void> replayRounds();
  async::Task<void> replayOnce();

  storage::PreferencesStore& preferences_;
  ApiService& api_;
  AuthService& auth_;
  http::Client client_;
  std::vector<nlohmann::ordered_json> snapshot_;
  bool running_ = false;
  bool again_ = false;
  std::uint64_t started_ = 0;
  std::uint64_t finished_ = 0;
  OfflineWaiters roundEnded_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::services
