/*
 * Sends the GET requests for the compliance summary and the two report exports. Each public call
 * builds its address with filteredUrl; the exports then share download(), while the summary sends
 * its own request and decodes the JSON. Both request paths follow the same steps: check the
 * sign-in, add headers made from the current token, send through the shared client, and accept
 * only status 200. Callers get an empty optional for a signed-out user, another status or an
 * exception during the request, and only the exception leaves a trace in the log.
 */
#include "app/console_content/compliance_service.h"

#include <exception>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {

ComplianceService::ComplianceService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

// Takes the track first, unlike the summary and CSV calls, which take it last; the arguments share
// one type, so check their order at each call. With track "7", no department and region "Sul", the
// query holds trackId and then region.
std::string ComplianceService::filteredUrl(const char* path, const std::optional<std::string>& trackId,
                                           const std::optional<std::string>& department,
                                           const std::optional<std::string>& region) const {
  http::Url url(api_.baseUrl() + path);
  if (trackId && !trackId->empty()) url.query("trackId", *trackId);
  if (department && !department->empty()) url.query("department", *department);
  if (region && !region->empty()) url.query("region", *region);
  return url.str();
}

async::Task<std::optional<nlohmann::json>> ComplianceService::fetchComplianceSummary(
    std::optional<std::string> department, std::optional<std::string> region, std::optional<std::string> trackId) {
  // Tested before the token is read, so no request is prepared for a signed-out user.
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request read("GET", filteredUrl("/api/b2b/compliance/summary", trackId, department, region));
    read.headers = api_.getHeaders(auth_.getToken());
    http::Response reply = co_await client_.send(std::move(read));
    if (reply.status() != 200) co_return std::nullopt;
    // Decoding happens inside the try: an exception from a malformed body ends as an empty result,
    // like a failed connection.
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::debug(std::string("Error fetching compliance summary: ") + e.what());
  }
  co_return std::nullopt;
}

// `url` is taken by value because the coroutine keeps it across suspension. `failure` is a bare
// pointer kept just as long, so pass a string literal; it only prefixes the log line and never
// reaches the caller.
async::Task<std::optional<std::string>> ComplianceService::download(std::string url, const char* failure) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request read("GET", std::move(url));
    read.headers = api_.getHeaders(auth_.getToken());
    http::Response reply = co_await client_.send(std::move(read));
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.body();
  } catch (const std::exception& e) {
    log::debug(std::string(failure) + e.what());
  }
  co_return std::nullopt;
}

async::Task<std::optional<std::string>> ComplianceService::downloadComplianceCsv(std::optional<std::string> department,
                                                                                 std::optional<std::string> region,
                                                                                 std::optional<std::string> trackId) {
  std::string url = filteredUrl("/api/b2b/compliance/export/csv", trackId, department, region);
  co_return co_await download(std::move(url), "Error downloading compliance CSV: ");
}

async::Task<std::optional<std::string>> ComplianceService::downloadCompliancePdf(std::optional<std::string> trackId,
                                                                                 std::optional<std::string> department,
                                                                                 std::optional<std::string> region) {
  std::string url = filteredUrl("/api/b2b/compliance/export/pdf", trackId, department, region);
  co_return co_await download(std::move(url), "Error downloading compliance PDF: ");
}

}  // namespace quorlen::services
