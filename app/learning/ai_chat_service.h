#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/models/ai_chat_session_model.h"
#include "app/core/models/ai_message_model.h"
#include "platform/async/task.h"
#include "platform/http/request.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the AI tutor chat. Built once by the service locator;
// makes no request until asked.
//
// Keeps no state: the bearer token and the tenant key are read anew for
// every request (each sent when there is one). No time limit. A refused call
// fails with ServiceException (its fixed text, or the reply's "error" for a
// question); a request without a reply, a body that is not JSON and a record
// that does not decode fail with their own errors. Both services must outlive
// the tasks returned here.
class AiChatService {
 public:
  struct Answer {
    // The reply's "sessionId"; the empty text when it has none.
    std::string sessionId;
    app::AiMessageModel message;
  };

  AiChatService(AuthService& auth, ApiService& api);
  AiChatService(const AiChatService&) = delete;
  AiChatService& operator=(const AiChatService&) = delete;

  async::Task<std::vector<app::AiChatSessionModel>> getSessions();
  async::Task<std::vector<app::AiMessageModel>> getSessionDetails(std::string sessionId);
  // "sessionId" is left out of the body when none. A 200 without a
  // "message" object is a failed question: nothing to show.
  async::Task<Answer> askQuestion(std::string message, std::optional<std::string> sessionId);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  std::string baseUrl() const;
  // With the headers of the moment: the token and the tenant key read now.
  http::Request request(const char* method, std::string url) const;

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
