/*
 * Sends the gamification requests and reduces each outcome to a value or to none, logging the
 * failed reads on the way. The reads go through fetch(), which handles the signed-out case, the
 * status and exceptions, and each caller then checks the JSON shape it needs. The congratulation
 * is a POST with a body, so it builds its own request and reports only success or not.
 */
#include "app/account/gamification_service.h"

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

using nlohmann::json;

}  // namespace

GamificationService::GamificationService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

http::Headers GamificationService::headers() const { return api_.getHeaders(auth_.getToken()); }

async::Task<std::optional<json>> GamificationService::fetch(std::string url, const char* failure) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("GET", std::move(url));
    request.headers = headers();
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // Parsing happens inside the try, so an exception from a malformed body is logged and becomes
    // none, like a failed request.
    if (reply.status() == 200) co_return reply.json();
    log::error(std::string(failure) + "status " + std::to_string(reply.status()));
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
  }
  co_return std::nullopt;
}

async::Task<std::optional<json>> GamificationService::getLeaderboard(std::string period) {
  std::string url = http::Url(api_.baseUrl()).path("/api/gamification/leaderboard").query("type", period).str();
  std::optional<json> reply = co_await fetch(std::move(url), "Error fetching leaderboard: ");
  // A 200 reply can still hold another JSON type; the caller reads named fields, so anything but
  // an object counts as a failed read.
  if (reply && !reply->is_object()) {
    log::error("Error fetching leaderboard: the reply is not an object");
    co_return std::nullopt;
  }
  co_return reply;
}

async::Task<std::optional<json>> GamificationService::getDepartmentLeaderboard(std::string period) {
  std::string url =
      http::Url(api_.baseUrl()).path("/api/gamification/leaderboard/departments").query("type", period).str();
  std::optional<json> reply = co_await fetch(std::move(url), "Error fetching department leaderboard: ");
  // Iterating a JSON object yields its values, so without this check {"a": {}} would pass for a
  // list of one department.
  if (reply && !reply->is_array()) {
    log::error("Error fetching department leaderboard: the reply is not a list");
    co_return std::nullopt;
  }
  co_return reply;
}

async::Task<std::optional<std::vector<app::BadgeModel>>> GamificationService::getBadges() {
  // Tested here although fetch() tests it too: fetch() would answer none, which the caller takes
  // for a failed read, whereas signed out means an empty list.
  if (!auth_.isAuthenticated()) co_return std::vector<app::BadgeModel>{};
  std::string url = api_.baseUrl() + "/api/gamification/badges";
  std::optional<json> reply = co_await fetch(std::move(url), "Error fetching badges: ");
  if (!reply) co_return std::nullopt;
  try {
    // Thrown rather than returned so that a wrong shape and an element that fromJson() rejects
    // share one log line. Either way the partly filled list is discarded: one bad badge fails the
    // whole read.
    if (!reply->is_array()) throw std::runtime_error("the reply is not a list");
    std::vector<app::BadgeModel> badges;
    badges.reserve(reply->size());
    for (const json& element : *reply) badges.push_back(app::BadgeModel::fromJson(element));
    co_return badges;
  } catch (const std::exception& e) {
    log::error(std::string("Error fetching badges: ") + e.what());
  }
  co_return std::nullopt;
}

async::Task<bool> GamificationService::congratulateColleague(std::string recipientId) {
  if (!auth_.isAuthenticated()) co_return false;
  try {
    http::Request request("POST", api_.baseUrl() + "/api/gamification/congratulate");
    request.headers = headers();
    nlohmann::ordered_json body;
    body["recipientId"] = recipientId;
    request.setJson(std::move(body));
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // Only 200 counts: a 201 or 204 gives false, and unlike the reads this leaves no log line.
    co_return reply.status() == 200;
  } catch (const std::exception& e) {
    log::error(std::string("Error congratulating colleague: ") + e.what());
  }
  co_return false;
}

}  // namespace quorlen::services
