/*
 * Sends watch records one after another and falls back to the offline queue. start() hands a job
 * to drive(), a detached loop that calls send(), tells the page, then the outward callbacks, and
 * takes the next waiting job. send() queues the record when it is offline, when its viewer is not
 * the signed-in user, or when posting throws. The object must be held by a shared_ptr, as drive()
 * keeps it alive until the loop ends.
 */
#include "app/feed/history_registration.h"

#include <sstream>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "app/feed/offline_sync_service.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

std::string flagText(bool value) { return value ? "true" : "false"; }

std::string rateText(double rate) {
  std::ostringstream out;
  out << rate;
  return out.str();
}

// Takes the record by value so it lives in the coroutine across the wait. A passed quiz counts as
// fully watched: a rate of 0.4 is queued as 1.0.
async::Task<void> queueRecord(HistoryRegistration::Record record) {
  std::shared_ptr<services::OfflineSyncService> sync = sl().get<services::OfflineSyncService>();
  std::string company = record.companyId.value_or("");
  std::string device = "linux";
  const double rate = record.quizPassed ? 1.0 : record.completionRate;
  async::Task<void> queued =
      sync->queueOfflineAttempt(record.videoId, std::move(company), record.watchSeconds, rate, record.quizPassed,
                                std::move(device), record.tags, record.viewerId);
  co_await queued;
}

}  // namespace

HistoryRegistration::HistoryRegistration(Outward outward) : outward_(std::move(outward)) {}

bool HistoryRegistration::start(Record record, PageDone pageDone) {
  if (running_) {
    if (!record.quizPassed) return false;
    waiting_.push_back(Job{std::move(record), std::move(pageDone)});
    return true;
  }
  // Set before the loop starts, so a start() called from one of its callbacks finds it running.
  running_ = true;
  async::detach(drive(shared_from_this(), Job{std::move(record), std::move(pageDone)}));
  return true;
}

async::Task<void> HistoryRegistration::drive(std::shared_ptr<HistoryRegistration> self, Job job) {
  for (;;) {
    // Fresh for each job. If send() throws, it stays without reply and not queued, so counts() is
    // false, and the page is still told.
    Outcome outcome;
    try {
      async::Task<Outcome> sending = send(job.record);
      outcome = co_await sending;
    } catch (const std::exception& e) {
      log::error(std::string("Error registering history: ") + e.what());
    }
    // running_ is still true here: a quiz pass started from this callback joins waiting_ and is
    // sent by this same loop.
    if (job.pageDone) job.pageDone(job.record, outcome);
    self->callOutward(job.record, outcome);
    if (self->waiting_.empty()) break;
    job = std::move(self->waiting_.front());
    self->waiting_.pop_front();
  }
  self->running_ = false;
}

async::Task<HistoryRegistration::Outcome> HistoryRegistration::send(Record record) {
  Outcome outcome;
  if (record.offline) {
    log::info("📴 Dispositivo OFFLINE. Enfileirando histórico localmente.");
    async::Task<void> queued = queueRecord(record);
    co_await queued;
    outcome.queued = true;
    co_return outcome;
  }
  std::shared_ptr<services::VideoService> videos = sl().get<services::VideoService>();
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  if (!auth->currentUser() || auth->currentUser()->id() != record.viewerId) {
    // Another learner signed in meanwhile: the record waits for its viewer.
    log::info("📴 Histórico de outro usuário. Enfileirando localmente.");
    async::Task<void> queued = queueRecord(record);
    co_await queued;
    outcome.queued = true;
    co_return outcome;
  }
  const double rate = record.quizPassed ? 1.0 : record.completionRate;
  std::string failure;
  bool noReply = false;
  try {
    std::string device = "linux";
    async::Task<std::optional<nlohmann::json>> posting = videos->registerHistory(
        record.companyId, std::move(device), record.tags, record.quizPassed, record.videoId, rate, record.watchSeconds);
    std::optional<nlohmann::json> reply = co_await posting;
    // An answer that is not an object leaves the outcome empty and is not queued; only a post that
    // throws is.
    if (reply && reply->is_object()) {
      outcome.reply = std::move(reply);
      const auto reward = outcome.reply->find("reward");
      const bool rewarded = reward != outcome.reply->end() && !reward->is_null();
      // Only a literal true counts as a new certificate. The refresh is detached so that it does
      // not hold up the outcome.
      if (rewarded || outcome.reply->value("newCertificate", nlohmann::json()) == true) {
        // Coins, badges and certificates changed on the server.
        async::detach(auth->refreshProfile());
      }
    }
    log::info("Vídeo " + record.videoId + " registrado no histórico (Quiz: " + flagText(record.quizPassed) +
              ", CompRate: " + rateText(rate) + ")");
  } catch (const std::exception& e) {
    noReply = true;
    failure = e.what();
  }
  // Queued after the handler, as C++ allows no co_await inside a catch block.
  if (noReply) {
    log::warning("⚠️ Falha na conexão ao registrar histórico. Enfileirando offline: " + failure);
    async::Task<void> queued = queueRecord(record);
    co_await queued;
    outcome.queued = true;
  }
  co_return outcome;
}

// Needs the server's reply, so a queued record calls nothing. A quiz pass calls only onQuizPassed,
// even at full rate; otherwise 0.95 calls onCompleted and 0.94 does not.
void HistoryRegistration::callOutward(const Record& record, const Outcome& outcome) const {
  if (!outcome.reply) return;
  if (outward_.owner && !outward_.owner->alive()) return;
  if (record.quizPassed) {
    if (outward_.onQuizPassed) outward_.onQuizPassed(100);
  } else if (record.completionRate >= 0.95) {
    if (outward_.onCompleted) outward_.onCompleted(record.completionRate);
  }
}

}  // namespace quorlen::app
