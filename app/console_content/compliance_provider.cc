/*
 * Keeps the compliance summary and its three filters for the console, and asks the service for
 * both the summary and the reports. A filter setter stores its value, notifies and starts a read;
 * fetchSummary copies the filters, awaits the reply and passes it to decodeComplianceSummary,
 * whose result replaces the old figures in one assignment. Two counters decide what a late reply
 * may still do: `generation` ties it to the session, `latestRead` to the newest request. The
 * report downloads use the same filters but leave the figures and the loading state alone.
 */
#include "app/console_content/compliance_provider.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

#include "app/console_content/compliance_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/log/log.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {
namespace {

struct ComplianceFigures {
  double rate = 0.0;
  std::int64_t completed = 0;
  std::int64_t pending = 0;
  std::int64_t overdue = 0;
  std::vector<nlohmann::json> records;
};

// An absent or null key counts as 0, but a value of another type throws: a rate sent as the text
// "0.9" fails the whole summary instead of showing as 0.
double complianceNumber(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return 0.0;
  if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return it->get<double>();
}

// Counters are truncated toward zero, as far as they fit.
std::int64_t complianceCount(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return 0;
  // Whole numbers skip the detour through double, which is exact only up to 2^53: 9007199254740993
  // would come back as 9007199254740992.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double value = complianceNumber(reply, key);
  // A NaN would pass through the clamp below unchanged, and casting it to an integer is undefined.
  if (!std::isfinite(value)) throw std::runtime_error(std::string("\"") + key + "\" is not finite");
  // Just under 2^63 (about 9.223e18), so the cast stays in range. 12.9 becomes 12, -3.7 becomes
  // -3, and 1e30 ends at 9200000000000000000.
  constexpr double kLimit = 9.2e18;
  return static_cast<std::int64_t>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

// The whole summary or an exception: never half of it.
ComplianceFigures decodeComplianceSummary(const nlohmann::json& reply) {
  // Filled as a local value, so an exception halfway leaves the caller's earlier figures as they
  // were.
  ComplianceFigures figures;
  figures.rate = complianceNumber(reply, "complianceRate");
  figures.completed = complianceCount(reply, "completedCount");
  figures.pending = complianceCount(reply, "pendingCount");
  figures.overdue = complianceCount(reply, "overdueCount");
  auto records = reply.find("records");
  if (records != reply.end() && !records->is_null()) {
    if (!records->is_array()) throw std::runtime_error("\"records\" is not a list");
    figures.records.reserve(records->size());
    for (const nlohmann::json& record : *records) {
      if (!record.is_object()) throw std::runtime_error("a record is not an object");
      figures.records.push_back(record);
    }
  }
  return figures;
}

}  // namespace

// Members are destroyed in reverse order: the lifetime token first, then the tasks and the session
// listener, and only then the figures and filters they work on. Keep these three last.
struct ComplianceProvider::State {
  ComplianceFigures figures;
  bool failed = false;
  bool loaded = false;
  // A count and not a flag, because reads overlap: with two under way, the first to end takes it
  // from 2 to 1 and isLoading() stays true.
  int runningLoads = 0;
  std::optional<std::string> trackId;
  std::optional<std::string> department;
  std::optional<std::string> region;
  // Raised at each session change; a read that started under a lower number drops its reply.
  std::uint64_t generation = 0;
  // Numbers the summary reads; only the newest one's reply is applied.
  std::uint64_t latestRead = 0;
  ui::ListenerHandle sessionListener;
  async::TaskScope tasks;
  async::LifetimeToken lifetime;
};

ComplianceProvider::ComplianceProvider(services::ComplianceService& compliance)
    : compliance_(compliance), state_(std::make_unique<State>()) {
  state_->sessionListener = compliance.auth().sessionChanges().addListener([this] {
    ++state_->generation;
    ++state_->latestRead;
    state_->figures = ComplianceFigures{};
    state_->failed = false;
    state_->loaded = false;
    // Reads of the former session leave fetchSummary before their decrement, so the count has to
    // start again from 0 here. If they still decremented, it would fall below zero.
    state_->runningLoads = 0;
    state_->trackId.reset();
    state_->department.reset();
    state_->region.reset();
    notifyListeners();
  });
}

ComplianceProvider::~ComplianceProvider() = default;

bool ComplianceProvider::isLoading() const { return state_->runningLoads > 0; }
bool ComplianceProvider::summaryFailed() const { return state_->failed; }
bool ComplianceProvider::summaryLoaded() const { return state_->loaded; }
double ComplianceProvider::complianceRate() const { return state_->figures.rate; }
std::int64_t ComplianceProvider::completedCount() const { return state_->figures.completed; }
std::int64_t ComplianceProvider::pendingCount() const { return state_->figures.pending; }
std::int64_t ComplianceProvider::overdueCount() const { return state_->figures.overdue; }
const std::vector<nlohmann::json>& ComplianceProvider::records() const { return state_->figures.records; }
const std::optional<std::string>& ComplianceProvider::selectedTrackId() const { return state_->trackId; }
const std::optional<std::string>& ComplianceProvider::selectedDepartment() const { return state_->department; }
const std::optional<std::string>& ComplianceProvider::selectedRegion() const { return state_->region; }

void ComplianceProvider::startSummary() { state_->tasks.spawn(fetchSummary()); }

void ComplianceProvider::setSelectedTrackId(std::optional<std::string> trackId) {
  state_->trackId = std::move(trackId);
  notifyListeners();
  startSummary();
}

void ComplianceProvider::setSelectedDepartment(std::optional<std::string> department) {
  state_->department = std::move(department);
  notifyListeners();
  startSummary();
}

void ComplianceProvider::setSelectedRegion(std::optional<std::string> region) {
  state_->region = std::move(region);
  notifyListeners();
  startSummary();
}

void ComplianceProvider::resetFilters() {
  state_->trackId.reset();
  state_->department.reset();
  state_->region.reset();
  notifyListeners();
  startSummary();
}

async::Task<void> ComplianceProvider::fetchSummary() {
  // Taken before the first suspension: after the await, `this` may be gone and only this local
  // handle may be asked.
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  // With reads 1 and 2 under way, latestRead is 2. Reply 1 then only lowers runningLoads,
  // whichever of the two arrives first.
  const std::uint64_t read = ++state_->latestRead;
  ++state_->runningLoads;
  notifyListeners();
  std::optional<std::string> department = state_->department;
  std::optional<std::string> region = state_->region;
  std::optional<std::string> trackId = state_->trackId;
  std::optional<nlohmann::json> reply =
      co_await compliance_.fetchComplianceSummary(std::move(department), std::move(region), std::move(trackId));
  // The order matters: alive() has to be tested before state_ is touched. A read from an earlier
  // session ends here without a notification, since the listener has already reset the count and
  // notified.
  if (!alive.alive() || generation != state_->generation) co_return;
  --state_->runningLoads;
  // If the newest read fails, an older reply that comes later is still not applied, because it may
  // belong to other filters.
  if (read == state_->latestRead) {
    if (!reply) {
      state_->failed = true;
    } else {
      try {
        // The flags change only after decoding has succeeded. When it throws, the figures and
        // `loaded` keep their values and only `failed` is set.
        state_->figures = decodeComplianceSummary(*reply);
        state_->failed = false;
        state_->loaded = true;
      } catch (const std::exception& e) {
        log::debug(std::string("ComplianceProvider error: ") + e.what());
        state_->failed = true;
      }
    }
  }
  // Reached by outdated reads too, since the running count has changed for them as well.
  notifyListeners();
}

async::Task<std::optional<std::string>> ComplianceProvider::downloadReportCsv() {
  std::optional<std::string> department = state_->department;
  std::optional<std::string> region = state_->region;
  std::optional<std::string> trackId = state_->trackId;
  // The CSV call takes department, region, track, while the PDF call below takes the track first.
  // All three have the same type, so the compiler would not notice a swap.
  co_return co_await compliance_.downloadComplianceCsv(std::move(department), std::move(region), std::move(trackId));
}

async::Task<std::optional<std::string>> ComplianceProvider::downloadReport() {
  std::optional<std::string> trackId = state_->trackId;
  std::optional<std::string> department = state_->department;
  std::optional<std::string> region = state_->region;
  co_return co_await compliance_.downloadCompliancePdf(std::move(trackId), std::move(department), std::move(region));
}

}  // namespace quorlen::app
