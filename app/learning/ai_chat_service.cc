/*
 * Talks to the AI tutor's HTTP endpoints and turns the JSON replies into models. Each call builds
 * its request through one helper that adds the current headers, suspends while a client of its own
 * sends it, and checks for status 200 before decoding anything. The two reading calls fail with a
 * fixed text, while a question prefers the wording of the server's refusal.
 */
#include "app/learning/ai_chat_service.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/core/models/json_reader.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/service_exception.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"

namespace quorlen::services {
namespace {

constexpr const char* kSessionsFailure = "Falha ao carregar sessões de chat.";
constexpr const char* kDetailsFailure = "Falha ao obter histórico de mensagens.";
constexpr const char* kAskFailure = "Erro ao enviar pergunta para a IA.";

// The refusal's own "error" text, else the fixed one; a body that is not a
// JSON object says nothing more than its status.
std::string aiRefusalText(const http::Response& reply) {
  // The last argument turns parse exceptions off: malformed text gives a discarded value, which is
  // not an object, so it falls through to the fixed text.
  nlohmann::json body = nlohmann::json::parse(reply.text(), nullptr, false);
  if (body.is_object()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_string()) return error->get<std::string>();
  }
  return kAskFailure;
}

}  // namespace

AiChatService::AiChatService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

std::string AiChatService::baseUrl() const { return api_.baseUrl() + "/api/ai"; }

http::Request AiChatService::request(const char* method, std::string url) const {
  http::Request request(method, std::move(url));
  const std::string& apiKey = auth_.currentApiKey();
  // An empty key becomes no value at all, so the header builder can tell "no tenant" from a key.
  request.headers = api_.getHeaders(auth_.getToken(), apiKey.empty() ? std::nullopt : std::optional(apiKey));
  return request;
}

async::Task<std::vector<app::AiChatSessionModel>> AiChatService::getSessions() {
  // The local variable hides the method of the same name, hence the explicit this->.
  http::Request request = this->request("GET", baseUrl() + "/sessions");
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ServiceException(kSessionsFailure);
  const nlohmann::json list = reply.jsonList();
  std::vector<app::AiChatSessionModel> sessions;
  sessions.reserve(list.size());
  for (const nlohmann::json& record : list) sessions.push_back(app::AiChatSessionModel::fromJson(record));
  co_return sessions;
}

async::Task<std::vector<app::AiMessageModel>> AiChatService::getSessionDetails(std::string sessionId) {
  http::Request request = this->request("GET", http::Url(baseUrl()).path("/sessions").segment(sessionId).str());
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ServiceException(kDetailsFailure);
  const nlohmann::json body = reply.jsonObject();
  co_return app::JsonReader(body).list("messages", &app::AiMessageModel::fromJson);
}

// Both arguments are taken by value, so the coroutine frame owns them and the caller's strings may
// go away while the task is suspended.
async::Task<AiChatService::Answer> AiChatService::askQuestion(std::string message,
                                                              std::optional<std::string> sessionId) {
  http::Request request = this->request("POST", baseUrl() + "/ask");
  // The ordered variant keeps insertion order, so "message" is written before "sessionId".
  nlohmann::ordered_json body;
  body["message"] = message;
  if (sessionId) body["sessionId"] = *sessionId;
  request.setJson(std::move(body));
  http::Client client;
  http::Response reply = co_await client.send(std::move(request));
  if (reply.status() != 200) throw ServiceException(aiRefusalText(reply));
  const nlohmann::json data = reply.jsonObject();
  app::JsonReader in(data);
  std::optional<app::AiMessageModel> answer = in.nested("message", &app::AiMessageModel::fromJson);
  if (!answer) throw ServiceException(kAskFailure);
  // The message is moved out only after the check above has shown that there is one.
  Answer result{.sessionId = in.text("sessionId"), .message = std::move(*answer)};
  co_return result;
}

}  // namespace quorlen::services
