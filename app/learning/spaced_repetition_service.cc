/*
 * Sends the two requests of spaced repetition, reading the active challenge and posting an answer,
 * and turns their outcomes into plain values. Each call checks the session, builds a request from
 * the API service's base address and headers, awaits a client held in its own coroutine frame and
 * looks at the status before the body. A standard exception on the way is logged and becomes a
 * failed read or an empty optional.
 */
#include "app/learning/spaced_repetition_service.h"

#include <exception>
#include <stdexcept>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"

namespace quorlen::services {

SpacedRepetitionService::SpacedRepetitionService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<SpacedRepetitionService::ActiveChallenge> SpacedRepetitionService::getActiveChallenge() {
  // `failed` stays false here, so the provider takes being signed out as "no challenge" and
  // empties the one it holds.
  if (!auth_.isAuthenticated()) co_return ActiveChallenge{};
  try {
    http::Request request("GET", api_.baseUrl() + "/api/spaced-repetition/active");
    request.headers = api_.getHeaders(auth_.getToken());
    http::Client client;
    // Nothing of this service is touched after the await.
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return ActiveChallenge{.failed = true};
    const std::string trimmed = text::trimBlanks(reply.text());
    // Tested before parsing, because parse() throws on empty text and would turn "no challenge"
    // into a failed read.
    if (trimmed.empty() || trimmed == "null") co_return ActiveChallenge{};
    const nlohmann::json body = nlohmann::json::parse(trimmed);
    // An array or a number parses without error, so the shape is checked apart.
    if (!body.is_object()) throw std::runtime_error("the reply is not an object");
    co_return ActiveChallenge{.challenge = app::SpacedRepetitionChallenge::fromJson(body)};
  } catch (const std::exception& e) {
    log::error(std::string("Error getting active spaced repetition challenge: ") + e.what());
  }
  co_return ActiveChallenge{.failed = true};
}

async::Task<std::optional<nlohmann::json>> SpacedRepetitionService::submitAnswer(std::string scheduleId,
                                                                                 std::int64_t selectedOptionIndex) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("POST", api_.baseUrl() + "/api/spaced-repetition/answer");
    request.headers = api_.getHeaders(auth_.getToken());
    nlohmann::ordered_json body;
    body["scheduleId"] = scheduleId;
    body["selectedOptionIndex"] = selectedOptionIndex;
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error(std::string("Error submitting spaced repetition answer: ") + e.what());
  }
  co_return std::nullopt;
}

}  // namespace quorlen::services
