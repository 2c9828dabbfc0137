#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/nudge_config_model.h"
#include "platform/async/task.h"
#include "platform/http/request.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// A refusal of the reminder-rule backend: the fixed text of a read, or the
// reply's "error" of a write. Shown as "Exception: " + message.
class NudgeError : public std::runtime_error {
 public:
  explicit NudgeError(const std::string& message) : std::runtime_error(message) {}
};

// The backend client of the console's reminder rules. Built once by the service
// locator; makes no request until asked. Every operation succeeds only on 200
// and otherwise raises (NudgeError, a decoding error or the transport's error);
// each carries the bearer token and the tenant key.
class NudgeService {
 public:
  NudgeService(AuthService& auth, ApiService& api);
  NudgeService(const NudgeService&) = delete;
  NudgeService& operator=(const NudgeService&) = delete;

  // What a view shows after its failure prefix.
  static std::string displayText(const std::exception& error);

  async::Task<app::NudgeConfigModel> getNudgeConfig();
  // The overdue report as received (a list).
  async::Task<nlohmann::json> getOverdueReport();
  // The rules as the backend stored them.
  async::Task<app::NudgeConfigModel> updateNudgeConfig(nlohmann::ordered_json rules);
  async::Task<void> sendManualNudge(std::string userId, std::string videoId);

 private:
  http::Request request(const char* method, const char* path) const;

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
