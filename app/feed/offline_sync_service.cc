/*
 * Keeps watch attempts as a JSON array in the preferences and later posts them to the server one
 * at a time. Queuing stamps each record with its viewer's id, and a replay sends only the records
 * of the signed-in user. Calls to sync share one replay loop, coordinated by the started and
 * finished round counters. A round works on a copy of the queue, so before saving it reads the
 * stored queue again and removes just the accepted records.
 */
#include "app/feed/offline_sync_service.h"

#include <algorithm>
#include <optional>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/feed/offline_local_time.h"
#include "platform/log/log.h"
#include "platform/storage/preferences_store.h"

namespace quorlen::services {
namespace {

using Json = nlohmann::ordered_json;

// The id is used for log lines only. A non-string value is dumped as JSON, so 42 gives "42", and a
// missing one gives an empty string.
std::string recordVideoId(const Json& record) {
  auto it = record.find("videoId");
  if (it == record.end()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The token is compared as well as the id, so signing in again as the same user with a new token
// counts as another session.
bool sameSession(const AuthService& auth, const std::string& userId, const std::string& token) {
  const auto& user = auth.currentUser();
  return user && user->id() == userId && user->token() == token;
}

}  // namespace

OfflineSyncService::OfflineSyncService(storage::PreferencesStore& preferences, ApiService& api, AuthService& auth)
    : preferences_(preferences), api_(api), auth_(auth) {}

OfflineSyncService::~OfflineSyncService() = default;

std::vector<nlohmann::ordered_json> OfflineSyncService::readQueue() const {
  std::optional<std::string> text = preferences_.getString(kQueueKey);
  if (!text) return {};
  // Parsing without exceptions: malformed text gives a discarded value. Any unusable content, even
  // one array element that is not an object, yields an empty queue.
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return {};
  std::vector<Json> queue;
  for (auto& record : parsed) {
    if (!record.is_object()) return {};
    queue.push_back(std::move(record));
  }
  return queue;
}

async::Task<bool> OfflineSyncService::saveQueue(std::vector<nlohmann::ordered_json> queue) {
  Json array = Json::array();
  for (auto& record : queue) array.push_back(std::move(record));
  std::string key = kQueueKey;
  std::string text = array.dump();
  co_return co_await preferences_.setString(std::move(key), std::move(text));
}

const std::vector<nlohmann::ordered_json>& OfflineSyncService::pendingAttempts() {
  // The returned reference points to this member, so the next call replaces what an earlier caller
  // sees.
  snapshot_ = readQueue();
  return snapshot_;
}

async::Task<void> OfflineSyncService::queueOfflineAttempt(std::string videoId, std::string companyId,
                                                          double watchDuration, double completionRate, bool quizPassed,
                                                          std::string deviceType, std::vector<std::string> metadataTags,
                                                          std::string viewerId) {
  try {
    std::vector<Json> queue = readQueue();
    Json record;
    record["videoId"] = videoId;
    record["company_id"] = companyId;
    record["watchDuration"] = watchDuration;
    record["completionRate"] = completionRate;
    record["quizPassed"] = quizPassed;
    record["deviceType"] = deviceType;
    record["metadataTags"] = metadataTags;
    record["queuedAt"] = OfflineLocalTime::now();
    // Marks whose attempt it is; replay matches it against the signed-in user and strips it before
    // sending.
    record[kOwnerMember] = viewerId;
    queue.push_back(std::move(record));
    // The store holds the new queue at once; the task only waits for the disk.
    async::Task<bool> saving = saveQueue(std::move(queue));
    log::info("Queued offline attempt for video " + videoId);
    if (!co_await saving) log::error("Error queuing offline attempt: the queue could not be saved to disk yet");
  } catch (const std::exception& e) {
    // Failures end in the log, so callers cannot learn from the task that an attempt was not
    // queued.
    log::error(std::string("Error queuing offline attempt: ") + e.what());
  }
}

// ---- Replay --------------------------------------------------------------------

async::Task<void> OfflineSyncService::syncPendingAttempts() {
  // The caller needs a round that starts after this call, since a running one may have read the
  // queue already. With round 3 running, `wanted` is 4 and `again_` requests that round; several
  // calls during round 3 share round 4. It is computed before the spawn, which may advance
  // `started_`.
  const std::uint64_t wanted = started_ + 1;
  if (running_) {
    again_ = true;
  } else {
    running_ = true;
    tasks_.spawn(replayRounds());
  }
  while (finished_ < wanted) co_await roundEnded_.wait();
}

async::Task<void> OfflineSyncService::replayRounds() {
  do {
    // Cleared before the round begins, so a request arriving during it is kept for the loop
    // condition.
    again_ = false;
    ++started_;
    try {
      co_await replayOnce();
    } catch (const std::exception& e) {
      log::error(std::string("OfflineSyncService: Connection failed during sync: ") + e.what() + ". Aborting sync.");
    }
    // Counted after a failed round too, otherwise its waiters would never return.
    ++finished_;
    roundEnded_.wakeAll();
  } while (again_);
  running_ = false;
}

async::Task<void> OfflineSyncService::replayOnce() {
  const auto& user = auth_.currentUser();
  if (!user || !user->token()) {
    log::info("OfflineSyncService: Skipped sync because user is not authenticated");
    co_return;
  }
  // Copied because the current user can change while a request is awaited; these values identify
  // the session the round began with.
  const std::string userId = user->id();
  const std::string token = *user->token();

  std::vector<Json> mine;
  for (auto& record : readQueue()) {
    auto owner = record.find(kOwnerMember);
    // Records of other users, or without a string owner, are skipped and stay in the queue.
    if (owner != record.end() && owner->is_string() && owner->get<std::string>() == userId) mine.push_back(record);
  }
  if (mine.empty()) co_return;
  log::info("OfflineSyncService: Syncing " + std::to_string(mine.size()) + " pending offline attempts...");

  std::vector<Json> answered;
  for (const Json& record : mine) {
    const std::string videoId = recordVideoId(record);
    bool stop = false;
    try {
      // The owner is removed from a copy; `record` must stay unchanged to be found again in the
      // stored queue.
      Json body = record;
      body.erase(kOwnerMember);
      http::Request request("POST", api_.baseUrl() + "/history");
      request.addHeader("Content-Type", "application/json");
      request.addHeader("Authorization", "Bearer " + token);
      request.setJson(std::move(body));
      http::Response reply = co_await client_.send(std::move(request));
      if (reply.status() == 200 || reply.status() == 201) {
        log::info("OfflineSyncService: Synced attempt for video " + videoId);
        nlohmann::json result = reply.jsonObject();
        // Noted before the profile refresh, so an exception there does not put an accepted attempt
        // back in line.
        answered.push_back(record);
        auto reward = result.find("reward");
        auto certificate = result.find("newCertificate");
        // Any non-null reward counts, but the certificate must be exactly true; false or a missing
        // member asks for no refresh.
        const bool refresh =
            (reward != result.end() && !reward->is_null()) || (certificate != result.end() && *certificate == true);
        if (refresh && sameSession(auth_, userId, token)) co_await auth_.refreshProfile();
      } else {
        // A refusal leaves this record queued and moves on to the next, whereas an exception ends
        // the round.
        log::info("OfflineSyncService: Server returned status " + std::to_string(reply.status()) + " for video " +
                  videoId + ". Retrying later.");
      }
    } catch (const std::exception& e) {
      log::error(std::string("OfflineSyncService: Connection failed during sync: ") + e.what() + ". Aborting sync.");
      stop = true;
    }
    // Another learner's session must not carry on with this one's records.
    if (stop || !sameSession(auth_, userId, token)) break;
  }
  // Also reached after an early break, so attempts accepted before it are still removed.
  if (answered.empty()) co_return;

  // Records queued meanwhile stay: only the answered ones leave the queue as
  // it is stored now.
  std::vector<Json> queue = readQueue();
  for (const Json& done : answered) {
    // Matches by whole-record equality and erases one entry per answer, so of two identical
    // records with one accepted, one remains.
    auto it = std::find(queue.begin(), queue.end(), done);
    if (it != queue.end()) queue.erase(it);
  }
  async::Task<bool> saving = saveQueue(std::move(queue));
  if (!co_await saving) log::error("OfflineSyncService: the queue could not be saved to disk yet");
}

}  // namespace quorlen::services
