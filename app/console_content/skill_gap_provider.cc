/*
 * Keeps the heatmap for the console and shields it from late replies. Each coroutine that touches
 * the state after an await first takes a weak lifetime token and a counter value, and compares
 * both when it resumes. The session listener bumps the counters, so requests begun for the former
 * user end without changing anything. A successful consolidation runs the ordinary heatmap read.
 */
#include "app/console_content/skill_gap_provider.h"

#include <utility>

#include "app/core/services/auth_service.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

struct SkillGapProvider::State {
  std::vector<nlohmann::json> heatmap;
  bool failed = false;
  bool loaded = false;
  // Bumped on every change of user or tenant.
  std::uint64_t generation = 0;
  // Numbers the heatmap reads; only the newest one's reply is applied.
  std::uint64_t latestRead = 0;
  ui::ListenerHandle sessionListener;
  async::LifetimeToken lifetime;
};

SkillGapProvider::SkillGapProvider(services::SkillGapService& skillGaps)
    : skillGaps_(skillGaps), state_(std::make_unique<State>()) {
  state_->sessionListener = skillGaps.auth().sessionChanges().addListener([this] {
    ++state_->generation;
    // A read in flight as number 3 finds 4 here when it resumes, and its reply is dropped.
    ++state_->latestRead;
    state_->heatmap.clear();
    state_->failed = false;
    state_->loaded = false;
    notifyListeners();
  });
}

SkillGapProvider::~SkillGapProvider() = default;

const std::vector<nlohmann::json>& SkillGapProvider::heatmap() const { return state_->heatmap; }
bool SkillGapProvider::heatmapFailed() const { return state_->failed; }
bool SkillGapProvider::heatmapLoaded() const { return state_->loaded; }

async::Task<void> SkillGapProvider::fetchHeatmap() {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t read = ++state_->latestRead;
  notifyListeners();
  std::optional<nlohmann::json> reply = co_await skillGaps_.fetchHeatmap();
  // The token is tested first because state_ must not be touched once the provider is gone.
  if (!alive.alive() || read != state_->latestRead) co_return;
  if (reply) {
    std::vector<nlohmann::json> items;
    items.reserve(reply->size());
    for (nlohmann::json& item : *reply) {
      // Non-objects are skipped: [{...}, null, 3] leaves one item.
      if (item.is_object()) items.push_back(std::move(item));
    }
    state_->heatmap = std::move(items);
    state_->failed = false;
    state_->loaded = true;
  } else {
    // The loaded flag stays too, so failed and loaded can both be true.
    state_->failed = true;
  }
  notifyListeners();
}

async::Task<bool> SkillGapProvider::consolidateGaps(std::string department) {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  // Compares the session, not latestRead, so that an overlapping heatmap read does not cut the
  // consolidation short.
  const std::uint64_t generation = state_->generation;
  notifyListeners();
  const bool done = co_await skillGaps_.consolidateGaps(std::move(department));
  if (!alive.alive() || generation != state_->generation) co_return done;
  if (done) {
    async::Task<void> refetch = fetchHeatmap();
    co_await refetch;
    if (!alive.alive() || generation != state_->generation) co_return done;
  }
  notifyListeners();
  co_return done;
}

async::Task<services::SkillGapService::Pdi> SkillGapProvider::fetchCollaboratorPdi(std::string employeeId) {
  // Needs no token, as nothing of the provider is used after the await.
  co_return co_await skillGaps_.fetchCollaboratorPdi(std::move(employeeId));
}

}  // namespace quorlen::app
