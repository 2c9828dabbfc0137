/*
 * Sends the content factory's requests to the backend as coroutines: script generation, rendering,
 * listing drafts, and approving or rejecting one. Each method first checks that the user is
 * authenticated, then builds a request with the session's headers, awaits the reply and accepts a
 * single status code. Failure reaches the caller as an empty optional, so a missing login, an
 * unexpected status and a caught exception look alike there; only the exception is logged.
 * Arguments are taken by value, so they stay valid in the coroutine while it is suspended.
 */
#include "app/creation/content_factory_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/creation/factory_document.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {

ContentFactoryService::ContentFactoryService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<std::optional<nlohmann::ordered_json>> ContentFactoryService::generateScript(std::string fileBase64,
                                                                                         std::string mimeType) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("POST", api_.baseUrl() + "/api/b2b/content-factory/script");
    request.headers = api_.getHeaders(auth_.getToken());
    // The Base64 text is moved into the body builder, which spares a copy of a possibly large
    // document; fileBase64 must not be read after this.
    request.setBody(app::FactoryDocument::scriptRequestBody(std::move(fileBase64), mimeType));
    // The whole document goes up in this request.
    request.transfer = true;
    http::Client client;
    // Nothing of this service is touched after the await.
    http::Response reply = co_await client.send(std::move(request));
    // Any other status ends quietly, while a 200 with the wrong shape throws below and is logged
    // by the catch.
    if (reply.status() != 200) co_return std::nullopt;
    // The ordered type keeps the script's keys in the order they arrived; plain nlohmann::json
    // would sort them.
    nlohmann::ordered_json body = reply.orderedJson();
    if (!body.is_object()) throw std::runtime_error("the reply is not an object");
    auto script = body.find("script");
    // A null script fails here too: {"script": null} has the key, but its value is not an object.
    if (script == body.end() || !script->is_object()) throw std::runtime_error("the reply holds no script");
    // The iterator points into body, so the script is moved out before body is destroyed, without
    // a deep copy.
    co_return std::move(*script);
  } catch (const std::exception& e) {
    log::error(std::string("Error generating script: ") + e.what());
  }
  // Reached only from the catch, since every path through the try block returns or throws.
  co_return std::nullopt;
}

async::Task<std::optional<nlohmann::json>> ContentFactoryService::renderAvatarVideo(std::string avatarId,
                                                                                    nlohmann::ordered_json script,
                                                                                    std::string title,
                                                                                    std::string voiceStyle) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("POST", api_.baseUrl() + "/api/b2b/content-factory/render");
    request.headers = api_.getHeaders(auth_.getToken());
    // Starts as null and becomes an object at the first key assignment; the keys are serialized in
    // the order they are set here.
    nlohmann::ordered_json body;
    body["script"] = std::move(script);
    body["avatarId"] = avatarId;
    body["voiceStyle"] = voiceStyle;
    body["title"] = title;
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // Success is 202 Accepted, not 200: the reply confirms that the render was taken on, not that
    // the video is finished.
    if (reply.status() != 202) co_return std::nullopt;
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error(std::string("Error rendering avatar video: ") + e.what());
  }
  co_return std::nullopt;
}

// An empty list from the backend gives an empty vector, which callers can tell apart from the
// empty optional of a failure.
async::Task<std::optional<std::vector<nlohmann::ordered_json>>> ContentFactoryService::getDrafts() {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("GET", api_.baseUrl() + "/api/b2b/ai-moderation/drafts");
    request.headers = api_.getHeaders(auth_.getToken());
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    nlohmann::ordered_json list = reply.orderedJson();
    if (!list.is_array()) throw std::runtime_error("the reply is not a list");
    std::vector<nlohmann::ordered_json> drafts;
    // The full list size is an upper bound, as the loop may skip entries: [{}, null, "x"] reserves
    // three places and yields one draft.
    drafts.reserve(list.size());
    // Entries that are not objects cannot be drafts; cards read them by key.
    for (auto& entry : list) {
      if (entry.is_object()) drafts.push_back(std::move(entry));
    }
    co_return drafts;
  } catch (const std::exception& e) {
    log::error(std::string("Error getting drafts: ") + e.what());
  }
  co_return std::nullopt;
}

async::Task<std::optional<nlohmann::json>> ContentFactoryService::approveDraft(std::string draftId,
                                                                               nlohmann::ordered_json body) {
  // An empty id names no draft, so it is refused before a URL is built from it.
  if (!auth_.isAuthenticated() || draftId.empty()) co_return std::nullopt;
  try {
    http::Request request(
        "POST", http::Url(api_.baseUrl()).path("/api/b2b/ai-moderation").segment(draftId).path("/approve").str());
    request.headers = api_.getHeaders(auth_.getToken());
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error(std::string("Error approving draft: ") + e.what());
  }
  co_return std::nullopt;
}

async::Task<std::optional<nlohmann::json>> ContentFactoryService::rejectDraft(std::string draftId,
                                                                              std::optional<std::string> reason) {
  if (!auth_.isAuthenticated() || draftId.empty()) co_return std::nullopt;
  try {
    http::Request request(
        "POST", http::Url(api_.baseUrl()).path("/api/b2b/ai-moderation").segment(draftId).path("/reject").str());
    request.headers = api_.getHeaders(auth_.getToken());
    // Made an object explicitly, because a default-constructed value would be sent as null when no
    // reason is given; this way the body is {}.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Tests presence, not content: an empty string that was passed in is still sent as the reason.
    if (reason) body["rejectionReason"] = *reason;
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error(std::string("Error rejecting draft: ") + e.what());
  }
  co_return std::nullopt;
}

}  // namespace quorlen::services
