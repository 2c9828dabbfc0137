#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the AI content factory and of the AI drafts it
// produces. Built once by the service locator; makes no request until asked.
//
// Keeps no state: the token is read from the session hub at each call. Every
// request carries "Content-Type" and the bearer token, never the tenant key;
// nothing is sent while signed out. Each request runs on a client of its own,
// without a time limit. No call throws to its caller: failures are logged and
// give none. Both services must outlive the tasks returned here.
class ContentFactoryService {
 public:
  ContentFactoryService(AuthService& auth, ApiService& api);
  ContentFactoryService(const ContentFactoryService&) = delete;
  ContentFactoryService& operator=(const ContentFactoryService&) = delete;

  // POST /api/b2b/content-factory/script with {"file": fileBase64, "mimeType"}.
  // The reply's "script" object of a 200 (its keys in the order received);
  // none on another status, a reply without a "script" object, or a failure.
  async::Task<std::optional<nlohmann::ordered_json>> generateScript(std::string fileBase64, std::string mimeType);
  // POST /api/b2b/content-factory/render with {"script", "avatarId",
  // "voiceStyle", "title"}. The whole reply object of a 202; none otherwise.
  async::Task<std::optional<nlohmann::json>> renderAvatarVideo(std::string avatarId, nlohmann::ordered_json script,
                                                               std::string title, std::string voiceStyle);

  // GET /api/b2b/ai-moderation/drafts. The drafts of a 200 list, in the
  // backend's order; none on any failure (signed out, another status, a reply
  // that is not a list), which is not the same as an empty list.
  async::Task<std::optional<std::vector<nlohmann::ordered_json>>> getDrafts();
  // POST /api/b2b/ai-moderation/<id>/approve with `body` exactly as given.
  // The reply object of a 200; none otherwise. An empty id sends nothing.
  async::Task<std::optional<nlohmann::json>> approveDraft(std::string draftId, nlohmann::ordered_json body);
  // POST /api/b2b/ai-moderation/<id>/reject with {} or {"rejectionReason"}.
  // The reply object of a 200; none otherwise. An empty id sends nothing.
  async::Task<std::optional<nlohmann::json>> rejectDraft(std::string draftId, std::optional<std::string> reason);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
