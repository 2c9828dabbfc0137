#include "app/creation/ai_moderation_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/services/auth_service.h"
#include "app/creation/content_factory_service.h"
#include "platform/log/log.h"

namespace quorlen::app {

AiModerationProvider::AiModerationProvider(services::ContentFactoryService& factory)
    : factory_(factory), sessionListener_(factory.auth().sessionChanges().addListener([this] { reset(); })) {}

void AiModerationProvider::reset() {
  ++generation_;
  drafts_.clear();
  isLoading_ = false;
  loadFailed_ = false;
  notifyListeners();
}

async::Task<void> AiModerationProvider::loadDrafts() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  isLoading_ = true;
  loadFailed_ = false;
  notifyListeners();
  std::optional<std::vector<nlohmann::ordered_json>> drafts;
  try {
    drafts = co_await factory_.getDrafts();
  } catch (const std::exception& e) {
    if (alive.alive() && generation == generation_) log::error(std::string("Error getting drafts: ") + e.what());
  }
  if (!alive.alive() || generation != generation_) co_return;
  if (drafts) {
    drafts_ = std::move(*drafts);
  } else {
    loadFailed_ = true;
  }
  isLoading_ = false;
  notifyListeners();
}

void AiModerationProvider::removeDraft(const std::string& draftId) {
  std::erase_if(drafts_, [&](const nlohmann::ordered_json& draft) {
    auto id = draft.find("_id");
    return id != draft.end() && id->is_string() && id->get_ref<const std::string&>() == draftId;
  });
  notifyListeners();
}

async::Task<bool> AiModerationProvider::approveDraft(std::string draftId, nlohmann::ordered_json body) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  std::optional<nlohmann::json> reply;
  try {
    std::string id = draftId;
    reply = co_await factory_.approveDraft(std::move(id), std::move(body));
  } catch (const std::exception& e) {
    if (alive.alive() && generation == generation_) log::error(std::string("Error approving draft: ") + e.what());
    co_return false;
  }
  if (!alive.alive() || generation != generation_ || !reply) co_return false;
  removeDraft(draftId);
  co_return true;
}

async::Task<bool> AiModerationProvider::rejectDraft(std::string draftId, std::optional<std::string> reason) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  std::optional<nlohmann::json> reply;
  try {
    std::string id = draftId;
    reply = co_await factory_.rejectDraft(std::move(id), std::move(reason));
  } catch (const std::exception& e) {
    if (alive.alive() && generation == generation_) log::error(std::string("Error rejecting draft: ") + e.what());
    co_return false;
  }
  if (!alive.alive() || generation != generation_ || !reply) co_return false;
  removeDraft(draftId);
  co_return true;
}

}  // namespace quorlen::app
