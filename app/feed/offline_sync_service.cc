#include "app/feed/offline_sync_service.h"

#include <chrono>
#include <ctime>

#include "platform/log/log.h"

namespace quorlen::services {

OfflineSyncService::OfflineSyncService(storage::PreferencesStore& preferences, ApiService& api, AuthService& auth)
    : preferences_(preferences), api_(api), auth_(auth) {}

namespace {

std::string localIsoNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

}  // namespace

async::Task<void> OfflineSyncService::queueOfflineAttempt(std::string videoId, std::string companyId,
                                                          double watchDuration, double completionRate, bool quizPassed,
                                                          std::string deviceType,
                                                          std::vector<std::string> metadataTags) {
  try {
    nlohmann::ordered_json record;
    record["videoId"] = videoId;
    record["company_id"] = companyId;
    record["watchDuration"] = watchDuration;
    record["completionRate"] = completionRate;
    record["quizPassed"] = quizPassed;
    record["deviceType"] = deviceType;
    record["metadataTags"] = metadataTags;
    record["queuedAt"] = localIsoNow();
    pending_.push_back(std::move(record));
    log::info("Queued offline attempt for video " + videoId);
  } catch (const std::exception& e) {
    log::error(std::string("Error queuing offline attempt: ") + e.what());
  }
  co_return;
}

}  // namespace quorlen::services
