/*
 * Keeps the tutor conversation and the list of stored ones, turning backend calls into state
 * changes followed by a notification. Operations copy session_, and where it matters
 * conversation_, before they suspend and compare them on return, which decides what a late reply
 * may still change. Failures are kept as text past the catch block, so that they pass the same
 * checks as results.
 */
#include "app/learning/ai_chat_provider.h"

#include <exception>
#include <utility>

#include "app/core/models/iso_date_time.h"
#include "app/core/services/auth_service.h"
#include "app/learning/ai_chat_service.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"

namespace quorlen::app {

AiChatProvider::AiChatProvider(services::AiChatService& chat)
    : chat_(chat), sessionListener_(chat.auth().sessionChanges().addListener([this] { reset(); })) {}

void AiChatProvider::reset() {
  ++session_;
  ++conversation_;
  messages_.clear();
  sessions_.clear();
  currentSessionId_.reset();
  // Loads of the former session no longer count down, as finishLoad ignores them. A late reply
  // therefore cannot lower the count of a load begun since.
  loads_ = 0;
  isTyping_ = false;
  error_.reset();
  notifyListeners();
}

void AiChatProvider::startNewSession() {
  ++conversation_;
  currentSessionId_.reset();
  messages_.clear();
  error_.reset();
  isTyping_ = false;
  notifyListeners();
}

void AiChatProvider::finishLoad(std::uint64_t session) {
  if (session == session_ && loads_ > 0) --loads_;
}

async::Task<void> AiChatProvider::fetchSessions() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t session = session_;
  ++loads_;
  error_.reset();
  notifyListeners();
  std::optional<std::string> failure;
  std::vector<AiChatSessionModel> sessions;
  try {
    sessions = co_await chat_.getSessions();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The lifetime test comes first: once the provider is gone, session_ can no longer be read.
  if (!alive.alive() || session != session_) co_return;
  if (failure) {
    error_ = "Falha ao carregar sessões de chat: " + *failure;
  } else {
    sessions_ = std::move(sessions);
  }
  finishLoad(session);
  notifyListeners();
}

async::Task<void> AiChatProvider::loadSession(std::string sessionId) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t session = session_;
  const std::uint64_t conversation = ++conversation_;
  ++loads_;
  error_.reset();
  isTyping_ = false;
  currentSessionId_ = sessionId;
  messages_.clear();
  notifyListeners();
  std::optional<std::string> failure;
  std::vector<AiMessageModel> messages;
  try {
    messages = co_await chat_.getSessionDetails(sessionId);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive() || session != session_) co_return;
  // Counted down even when another conversation has taken over, or isLoading() would stay true.
  finishLoad(session);
  if (conversation == conversation_) {
    if (failure) {
      error_ = "Falha ao carregar histórico: " + *failure;
    } else {
      messages_ = std::move(messages);
    }
  }
  notifyListeners();
}

async::Task<void> AiChatProvider::sendMessage(std::string text) {
  if (text::trimBlanks(text).empty()) co_return;
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t session = session_;
  const std::uint64_t conversation = conversation_;
  // The question is shown before the call and stays in the list if the call fails.
  messages_.push_back(AiMessageModel({.sender = AiMessageModel::kUser, .text = text, .timestamp = IsoDateTime::now()}));
  isTyping_ = true;
  error_.reset();
  notifyListeners();
  std::optional<std::string> askedIn = currentSessionId_;
  std::optional<std::string> failure;
  std::optional<services::AiChatService::Answer> answer;
  try {
    answer = co_await chat_.askQuestion(text, std::move(askedIn));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive() || session != session_) co_return;
  // Placed before the conversation test, so that an answer to a conversation no longer shown still
  // refreshes the list.
  if (answer) async::detach(refreshSummaries());
  if (conversation != conversation_) co_return;
  if (answer) {
    currentSessionId_ = std::move(answer->sessionId);
    messages_.push_back(std::move(answer->message));
  } else {
    error_ = "Erro ao obter resposta da IA: " + *failure;
  }
  isTyping_ = false;
  notifyListeners();
}

async::Task<void> AiChatProvider::refreshSummaries() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t session = session_;
  try {
    std::vector<AiChatSessionModel> sessions = co_await chat_.getSessions();
    if (!alive.alive() || session != session_) co_return;
    sessions_ = std::move(sessions);
    notifyListeners();
  } catch (const std::exception& e) {
    // Only logged: this refresh runs behind an answer that did arrive, so its failure leaves
    // error_ and the old list untouched.
    log::debug(std::string("Error updating session summaries: ") + e.what());
  }
}

}  // namespace quorlen::app
