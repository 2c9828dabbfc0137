/*
 * Turns each proof-of-attention call into at most one HTTP exchange. A call checks the session
 * first, then builds a request with the token of that moment and awaits the shared client. The
 * three status calls end in one coroutine that parses the reply, while the report parses its own
 * list of rows and carries a failure flag.
 */
#include "app/feed/poa_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

void logPoaFailure(const char* failure, const std::exception& e) { log::error(std::string(failure) + e.what()); }

// A position read past the end (or no duration yet) must not send more than a
// whole viewing, nor a value the backend cannot read.
double percentageToSend(double watched) {
  // This test has to come before the clamp: NaN compares false with both bounds and would pass
  // through unchanged, and infinity would become a full viewing. So 104.2 gives 100.0, -3 gives
  // 0.0, and NaN or infinity gives 0.0.
  if (!std::isfinite(watched)) return 0.0;
  return std::clamp(watched, 0.0, 100.0);
}

}  // namespace

PoaService::PoaService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

http::Request PoaService::request(std::string method, std::string url) const {
  http::Request request(std::move(method), std::move(url));
  request.headers = api_.getHeaders(auth_.getToken());
  return request;
}

// The request is taken by value so that it lives in the coroutine frame across the await. The
// failure text is a bare pointer, read only after a throw, so it must outlive the task; the
// callers pass string literals.
async::Task<std::optional<app::PoaStatusModel>> PoaService::statusReply(http::Request request, const char* failure) {
  try {
    http::Response reply = co_await client_.send(std::move(request));
    // Parsing stays inside the try so that a malformed body ends like a lost connection: logged,
    // then nullopt.
    if (reply.status() == 200) co_return app::PoaStatusModel::fromJson(reply.jsonObject());
  } catch (const std::exception& e) {
    logPoaFailure(failure, e);
  }
  co_return std::nullopt;
}

async::Task<std::optional<app::PoaStatusModel>> PoaService::getMyPoaStatus(std::string videoId) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  http::Request read = request("GET", http::Url(api_.baseUrl() + "/api/b2b/poa/status").segment(videoId).str());
  co_return co_await statusReply(std::move(read), "Error getting PoA status: ");
}

async::Task<std::optional<app::PoaStatusModel>> PoaService::recordCheckpoint(std::string questionId,
                                                                             std::string videoId) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  http::Request post = request("POST", api_.baseUrl() + "/api/b2b/poa/checkpoint");
  // The ordered type keeps insertion order, so the keys are written as videoId, questionId,
  // answeredCorrectly.
  ordered_json body;
  body["videoId"] = videoId;
  body["questionId"] = questionId;
  body["answeredCorrectly"] = true;
  post.setJson(std::move(body));
  co_return co_await statusReply(std::move(post), "Error recording checkpoint: ");
}

async::Task<std::optional<app::PoaStatusModel>> PoaService::certifyCompletion(std::int64_t totalWatchTimeSeconds,
                                                                              std::string videoId,
                                                                              double watchedPercentage) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  http::Request post = request("POST", api_.baseUrl() + "/api/b2b/poa/certify");
  ordered_json body;
  body["videoId"] = videoId;
  body["watchedPercentage"] = percentageToSend(watchedPercentage);
  body["totalWatchTimeSeconds"] = totalWatchTimeSeconds;
  post.setJson(std::move(body));
  co_return co_await statusReply(std::move(post), "Error certifying PoA completion: ");
}

async::Task<PoaService::Report> PoaService::getPoaReport() {
  Report report;
  if (!auth_.isAuthenticated()) co_return report;
  try {
    http::Request read = request("GET", api_.baseUrl() + "/api/b2b/poa/report");
    http::Response reply = co_await client_.send(std::move(read));
    if (reply.status() != 200) {
      report.failed = true;
      co_return report;
    }
    json rows = reply.jsonList();
    for (const auto& row : rows) report.rows.push_back(app::PoaReportModel::fromJson(row));
  } catch (const std::exception& e) {
    logPoaFailure("Error getting PoA report: ", e);
    // Rows read before the throw are dropped, so a failed report never carries a partial list: if
    // the third of five rows throws, the caller gets no rows and failed set.
    report = Report{};
    report.failed = true;
  }
  co_return report;
}

}  // namespace quorlen::services
