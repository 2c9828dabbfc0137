#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of user-generated field tips. Built once by the service
// locator; makes no request until asked.
//
// Keeps no state: the token and the tenant key are read from the session hub
// at each call. Only the title check carries the tenant key. Every request
// runs on a client of its own. Both services must outlive the returned tasks.
class UgcService {
 public:
  // What a submitted tip says about itself.
  struct Submission {
    std::string description;
    std::string publicId;
    std::vector<std::string> tags;
    std::optional<std::string> thumbnailUrl;
    std::string title;
    std::string url;
  };

  UgcService(AuthService& auth, ApiService& api);
  UgcService(const UgcService&) = delete;
  UgcService& operator=(const UgcService&) = delete;

  // True on 201; false without a request when signed out. A refusal throws
  // std::runtime_error with the reply's "error" (or a fixed text); a failed
  // exchange or a refusal that is not JSON throws its own failure.
  async::Task<bool> submitUgcVideo(Submission submission);
  // The reply's "available" flag on 200. A check that could not be made (no
  // reply, a server error, an unreadable 200) counts as free: the backend
  // still judges the submission. Any other refusal (4xx) is no verdict on
  // the title: it throws a text saying the check could not be made.
  async::Task<bool> checkTitleAvailability(std::string title);
  // The list of a 200; none when signed out (no request) or on any failure.
  async::Task<std::optional<nlohmann::json>> getPendingVideos();
  // True on 200. The reason is sent only when given, even empty.
  async::Task<bool> moderateVideo(std::string id, std::string status, std::optional<std::string> rejectionReason);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
