/*
 * Turns the reminder-rule calls into HTTP requests and maps the replies to models, raw JSON or
 * exceptions. Each operation builds its request with request(), sends it through a client of its
 * own and checks the status before it decodes a result. Reads fail with a fixed text, while writes
 * go through throwNudgeWriteFailure so that the server's reason can reach the user. The service
 * holds only references, so both services given to it must outlive it.
 */
#include "app/console/nudge_service.h"

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"

namespace quorlen::services {
namespace {

// A write's failure: the reply's "error" text, else the fixed message. A body
// that is not a JSON object fails with its decoding error.
[[noreturn]] void throwNudgeWriteFailure(const http::Response& reply, const char* fallback) {
  nlohmann::json body = reply.jsonObject();
  // An "error" that is not a string, such as a number or an object, counts as absent, because
  // get<std::string>() would raise a type error on it.
  if (body.contains("error") && body["error"].is_string()) throw NudgeError(body["error"].get<std::string>());
  throw NudgeError(fallback);
}

}  // namespace

NudgeService::NudgeService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

std::string NudgeService::displayText(const std::exception& error) { return "Exception: " + std::string(error.what()); }

// An empty tenant key is handed on as no value instead of an empty string. The path is appended as
// given, so it must start with a slash: "/config" ends the address with "/api/nudges/config".
http::Request NudgeService::request(const char* method, const char* path) const {
  std::optional<std::string> key;
  if (!auth_.currentApiKey().empty()) key = auth_.currentApiKey();
  http::Request made(method, api_.baseUrl() + "/api/nudges" + path);
  made.headers = api_.getHeaders(auth_.getToken(), key);
  return made;
}

async::Task<app::NudgeConfigModel> NudgeService::getNudgeConfig() {
  http::Request sent = request("GET", "/config");
  // A local of the coroutine lives in its frame, so the client survives the suspension until the
  // reply is there.
  http::Client client;
  http::Response reply = co_await client.send(std::move(sent));
  if (reply.status() != 200) throw NudgeError("Failed to load nudge configuration");
  co_return app::NudgeConfigModel::fromJson(reply.jsonObject());
}

async::Task<nlohmann::json> NudgeService::getOverdueReport() {
  http::Request sent = request("GET", "/overdue");
  http::Client client;
  http::Response reply = co_await client.send(std::move(sent));
  if (reply.status() != 200) throw NudgeError("Failed to load overdue report");
  co_return reply.jsonList();
}

async::Task<app::NudgeConfigModel> NudgeService::updateNudgeConfig(nlohmann::ordered_json rules) {
  http::Request sent = request("POST", "/config");
  sent.setJson(std::move(rules));
  http::Client client;
  http::Response reply = co_await client.send(std::move(sent));
  if (reply.status() != 200) throwNudgeWriteFailure(reply, "Failed to update nudge configuration");
  co_return app::NudgeConfigModel::fromJson(reply.jsonObject());
}

async::Task<void> NudgeService::sendManualNudge(std::string userId, std::string videoId) {
  // A row the report gave no learner or video names nobody to remind.
  if (userId.empty() || videoId.empty()) throw NudgeError("Lembrete sem colaborador ou vídeo.");
  http::Request sent = request("POST", "/manual-nudge");
  nlohmann::ordered_json body = {{"userId", std::move(userId)}, {"videoId", std::move(videoId)}};
  sent.setJson(std::move(body));
  http::Client client;
  http::Response reply = co_await client.send(std::move(sent));
  if (reply.status() != 200) throwNudgeWriteFailure(reply, "Failed to send manual nudge");
}

}  // namespace quorlen::services
