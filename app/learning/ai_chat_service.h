#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the AI tutor chat. Built once by the service locator;
// makes no request until asked.
class AiChatService {
 public:
  AiChatService(AuthService& auth, ApiService& api);
  AiChatService(const AiChatService&) = delete;
  AiChatService& operator=(const AiChatService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
