/*
 * Turns each call about a field tip into one HTTP request and maps the reply's status to a result.
 * The calls share only the two service references; each one reads the token afresh and awaits a
 * client living in its own coroutine frame. Failures are handled differently: submitting throws,
 * listing and moderating log and return an empty result, and the title check lets a failed check
 * pass but throws on a refusal.
 */
#include "app/creation/ugc_service.h"

#include <exception>
#include <stdexcept>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {

namespace {

constexpr const char* kUgcTitleUnchecked = "Não foi possível verificar o título. Tente novamente.";

}  // namespace

UgcService::UgcService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<bool> UgcService::submitUgcVideo(Submission submission) {
  if (!auth_.isAuthenticated()) co_return false;
  http::Request request("POST", api_.baseUrl() + "/api/b2b/ugc/submit");
  request.headers = api_.getHeaders(auth_.getToken());
  nlohmann::ordered_json body;
  body["public_id"] = submission.publicId;
  body["titulo"] = submission.title;
  body["url"] = submission.url;
  body["description"] = submission.description;
  body["tags"] = submission.tags;
  // Without a thumbnail the key is still sent, as JSON null, unlike the rejection reason in
  // moderateVideo, which is left out when absent.
  body["thumbnailUrl"] = submission.thumbnailUrl ? nlohmann::ordered_json(*submission.thumbnailUrl) : nullptr;
  request.setJson(std::move(body));
  http::Client client;
  // Failures of the exchange reach the caller as they are.
  http::Response reply = co_await client.send(std::move(request));
  // Only 201 means stored; even a 200 goes on to the refusal handling below and ends in a throw.
  if (reply.status() == 201) co_return true;
  const nlohmann::json refusal = reply.json();
  if (refusal.is_object()) {
    auto error = refusal.find("error");
    // An "error" that is not a string, such as {"error": {"code": 1}}, is passed over and the
    // fixed text is thrown instead.
    if (error != refusal.end() && error->is_string()) throw std::runtime_error(error->get<std::string>());
  }
  throw std::runtime_error("Falha ao enviar vídeo UGC.");
}

async::Task<bool> UgcService::checkTitleAvailability(std::string title) {
  try {
    http::Request request("GET", http::Url(api_.baseUrl() + "/api/b2b/ugc/check-title").query("title", title).str());
    std::optional<std::string> tenantKey;
    // An empty key becomes nullopt, so getHeaders is told there is no tenant key rather than
    // handed an empty one.
    if (!auth_.currentApiKey().empty()) tenantKey = auth_.currentApiKey();
    request.headers = api_.getHeaders(auth_.getToken(), tenantKey);
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() >= 500) {
      // A server that failed did not judge the title.
      log::error("Error checking title availability: status " + std::to_string(reply.status()));
      co_return true;
    }
    if (reply.status() == 200) {
      const nlohmann::json answer = reply.jsonObject();
      auto available = answer.find("available");
      // A 200 with {} or a null flag counts as taken. A flag of another type, such as "yes", makes
      // get<bool> throw, and the catch below then answers true.
      if (available == answer.end() || available->is_null()) co_return false;
      co_return available->get<bool>();
    }
    // A refusal (a lost session, a missing route) is no verdict on the title.
    log::error("Error checking title availability: status " + std::to_string(reply.status()));
  } catch (const std::exception& e) {
    log::error(std::string("Error checking title availability: ") + e.what());
    co_return true;
  }
  // Thrown outside the try on purpose: inside it, the catch would swallow the refusal and report
  // the title as free.
  throw std::runtime_error(kUgcTitleUnchecked);
}

async::Task<std::optional<nlohmann::json>> UgcService::getPendingVideos() {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("GET", api_.baseUrl() + "/api/b2b/ugc/pending");
    request.headers = api_.getHeaders(auth_.getToken());
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    // An empty list is still a value, so the caller can tell "nothing pending" from a failed read.
    co_return reply.jsonList();
  } catch (const std::exception& e) {
    log::error(std::string("Error fetching pending UGC videos: ") + e.what());
  }
  co_return std::nullopt;
}

async::Task<bool> UgcService::moderateVideo(std::string id, std::string status,
                                            std::optional<std::string> rejectionReason) {
  if (!auth_.isAuthenticated()) co_return false;
  try {
    http::Request request("POST", http::Url(api_.baseUrl() + "/api/b2b/ugc").segment(id).path("/moderate").str());
    request.headers = api_.getHeaders(auth_.getToken());
    nlohmann::ordered_json body;
    body["status"] = status;
    if (rejectionReason) body["rejectionReason"] = *rejectionReason;
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    co_return reply.status() == 200;
  } catch (const std::exception& e) {
    log::error(std::string("Error moderating UGC video: ") + e.what());
  }
  co_return false;
}

}  // namespace quorlen::services
