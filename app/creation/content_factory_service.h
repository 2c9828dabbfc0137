#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of AI-generated content and its drafts. Built once by the
// service locator; makes no request until asked.
class ContentFactoryService {
 public:
  ContentFactoryService(AuthService& auth, ApiService& api);
  ContentFactoryService(const ContentFactoryService&) = delete;
  ContentFactoryService& operator=(const ContentFactoryService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
