#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/models/ai_chat_session_model.h"
#include "app/core/models/ai_message_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class AiChatService;
}

namespace quorlen::app {

// The AI tutor conversation shown by the chat page and the LMS player's
// panel. Starts with no messages and no sessions; the operations never fail
// to their caller, failures end in error().
//
// Each conversation shown (a new one, a stored one) is a generation: an
// answer or a stored conversation that arrives for an older one changes
// neither the messages, the id, the error nor the typing flag. A change of
// user or tenant clears everything and drops every reply of the former
// session.
class AiChatProvider : public ui::ChangeNotifier {
 public:
  explicit AiChatProvider(services::AiChatService& chat);

  // A new, unnamed conversation; nothing is sent.
  void startNewSession();
  // Reloads the summaries; a failure keeps the list shown before.
  async::Task<void> fetchSessions();
  // Shows a stored conversation.
  async::Task<void> loadSession(std::string sessionId);
  // Asks in the conversation shown; blanks only do nothing at all. After an
  // answer the summaries are refreshed in the background.
  async::Task<void> sendMessage(std::string text);

  const std::vector<AiMessageModel>& messages() const { return messages_; }
  const std::vector<AiChatSessionModel>& sessions() const { return sessions_; }
  // None for a new conversation the backend has not named yet.
  const std::optional<std::string>& currentSessionId() const { return currentSessionId_; }
  bool isLoading() const { return loads_ > 0; }
  bool isTyping() const { return isTyping_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void reset();
  // Not awaited by anyone; only the list changes.
  async::Task<void> refreshSummaries();
  void finishLoad(std::uint64_t session);

  services::AiChatService& chat_;
  std::vector<AiMessageModel> messages_;
  std::vector<AiChatSessionModel> sessions_;
  std::optional<std::string> currentSessionId_;
  // Loads of summaries or of a conversation under way, of this session.
  int loads_ = 0;
  bool isTyping_ = false;
  std::optional<std::string> error_;
  // Bumped when another user or tenant comes in.
  std::uint64_t session_ = 0;
  // Bumped whenever another conversation is shown.
  std::uint64_t conversation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
