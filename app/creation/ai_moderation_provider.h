#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class ContentFactoryService;
}

namespace quorlen::app {

// The AI drafts waiting for review, shared by the curator list and the review
// page. Starts with an empty list and requests nothing until a screen asks.
//
// A failed load keeps the list held before and sets loadFailed(), so a view
// can tell "nothing to review" from "could not ask". Approving and rejecting
// never touch isLoading(); when the backend accepts, every draft with that
// "_id" leaves the list with one notification. A change of user or tenant
// empties the list at once, and replies of calls started before it are
// ignored (those calls give false).
class AiModerationProvider : public ui::ChangeNotifier {
 public:
  explicit AiModerationProvider(services::ContentFactoryService& factory);

  async::Task<void> loadDrafts();
  // True when the backend accepted; an empty id sends nothing and gives false.
  async::Task<bool> approveDraft(std::string id, nlohmann::ordered_json body);
  async::Task<bool> rejectDraft(std::string id, std::optional<std::string> reason);

  // A draft's "_id" as text: a text as it is, a whole number as its digits;
  // empty when missing or anything else. Cards, the review page and the list
  // read ids through this, so what is sent is what is removed.
  static std::string draftId(const nlohmann::ordered_json& draft);

  const std::vector<nlohmann::ordered_json>& drafts() const { return drafts_; }
  bool isLoading() const { return isLoading_; }
  // The last load failed (cleared when a load starts).
  bool loadFailed() const { return loadFailed_; }

 private:
  void removeDraft(const std::string& id);
  void reset();

  services::ContentFactoryService& factory_;
  std::vector<nlohmann::ordered_json> drafts_;
  bool isLoading_ = false;
  bool loadFailed_ = false;
  // Bumped on every change of user or tenant; a call that sees another value
  // after its await belongs to the former session.
  std::uint64_t generation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
