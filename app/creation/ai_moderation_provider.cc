/*
 * Keeps the list of drafts in step with the backend through coroutines. A load, approval or
 * rejection notes a lifetime token and the generation before its await, and afterwards changes
 * state or logs only if the provider still lives and the generation is the same. A session change
 * bumps the generation and clears the state, so replies still under way are dropped.
 */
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
  // Bumped before the notification, so a load that a listener starts from it belongs to the new
  // session.
  ++generation_;
  drafts_.clear();
  // A load still under way returns early once its generation is old, so it won't clear this flag
  // itself.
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
    // The token is asked first: generation_ is a member and must not be read once the provider is
    // gone.
    if (alive.alive() && generation == generation_) log::error(std::string("Error getting drafts: ") + e.what());
  }
  if (!alive.alive() || generation != generation_) co_return;
  if (drafts) {
    drafts_ = std::move(*drafts);
  } else {
    // An exception leaves drafts without a value and ends here; an empty vector counts as success.
    loadFailed_ = true;
  }
  isLoading_ = false;
  notifyListeners();
}

std::string AiModerationProvider::draftId(const nlohmann::ordered_json& draft) {
  if (!draft.is_object()) return {};
  auto id = draft.find("_id");
  if (id == draft.end()) return {};
  if (id->is_string()) return id->get<std::string>();
  if (id->is_number_integer()) return id->dump();
  return {};
}

void AiModerationProvider::removeDraft(const std::string& id) {
  // Ids are compared as text, so the number 42 and the text "42" both match "42".
  std::erase_if(drafts_, [&](const nlohmann::ordered_json& draft) { return draftId(draft) == id; });
  notifyListeners();
}

async::Task<bool> AiModerationProvider::approveDraft(std::string id, nlohmann::ordered_json body) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  std::optional<nlohmann::json> reply;
  try {
    // This copy is moved into the request; id stays intact for removeDraft after the await.
    std::string sent = id;
    reply = co_await factory_.approveDraft(std::move(sent), std::move(body));
  } catch (const std::exception& e) {
    if (alive.alive() && generation == generation_) log::error(std::string("Error approving draft: ") + e.what());
    co_return false;
  }
  if (!alive.alive() || generation != generation_ || !reply) co_return false;
  removeDraft(id);
  co_return true;
}

async::Task<bool> AiModerationProvider::rejectDraft(std::string id, std::optional<std::string> reason) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  std::optional<nlohmann::json> reply;
  try {
    std::string sent = id;
    reply = co_await factory_.rejectDraft(std::move(sent), std::move(reason));
  } catch (const std::exception& e) {
    if (alive.alive() && generation == generation_) log::error(std::string("Error rejecting draft: ") + e.what());
    co_return false;
  }
  if (!alive.alive() || generation != generation_ || !reply) co_return false;
  removeDraft(id);
  co_return true;
}

}  // namespace quorlen::app
