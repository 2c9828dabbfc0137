/*
 * Sends the skill-gap requests and turns their outcome into plain values. Each method checks the
 * sign-in first, builds its request from the ApiService's base URL and headers, awaits the shared
 * client and then judges the status. Exceptions raised on the way are logged and become the
 * method's failure value, so callers test results instead of catching.
 */
#include "app/console_content/skill_gap_service.h"

#include <exception>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

constexpr const char* kSkillGapBasePath = "/api/b2b/analytics/skill-gap";

void logSkillGapFailure(const char* what, const std::exception& e) { log::debug(std::string(what) + e.what()); }

}  // namespace

SkillGapService::SkillGapService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

async::Task<std::optional<nlohmann::json>> SkillGapService::fetchHeatmap() {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request read("GET", api_.baseUrl() + kSkillGapBasePath + "/heatmap");
    read.headers = api_.getHeaders(auth_.getToken());
    http::Response reply = co_await client_.send(std::move(read));
    // The caller gets the same empty optional for a refused status, an exception and a missing
    // sign-in; an empty list from a 200 is still a success.
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.jsonList();
  } catch (const std::exception& e) {
    logSkillGapFailure("Error fetching heatmap: ", e);
  }
  co_return std::nullopt;
}

async::Task<bool> SkillGapService::consolidateGaps(std::string department) {
  if (!auth_.isAuthenticated()) co_return false;
  try {
    http::Request post("POST", api_.baseUrl() + kSkillGapBasePath + "/consolidate");
    post.headers = api_.getHeaders(auth_.getToken());
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["department"] = department;
    post.setJson(std::move(body));
    http::Response reply = co_await client_.send(std::move(post));
    // The reply's body is not read, so its content cannot turn a 200 into a failure.
    co_return reply.status() == 200;
  } catch (const std::exception& e) {
    logSkillGapFailure("Error consolidating skill gaps: ", e);
  }
  co_return false;
}

async::Task<SkillGapService::Pdi> SkillGapService::fetchCollaboratorPdi(std::string employeeId) {
  Pdi answer;
  // Without an id the path would name the collection, not an employee.
  if (employeeId.empty() || !auth_.isAuthenticated()) co_return answer;
  try {
    http::Request read("GET",
                       http::Url(api_.baseUrl() + kSkillGapBasePath + "/collaborator").segment(employeeId).str());
    read.headers = api_.getHeaders(auth_.getToken());
    http::Response reply = co_await client_.send(std::move(read));
    // A 404 is a regular answer here: the default outcome NoPlan goes back, with no failure text.
    if (reply.status() == 404) co_return answer;
    if (reply.status() != 200) {
      answer.outcome = Pdi::Outcome::Failed;
      // A 503, for example, gives "HTTP 503".
      answer.failure = "HTTP " + std::to_string(reply.status());
      co_return answer;
    }
    answer.plan = reply.jsonObject();
    // Set after the body has been read, so an exception from jsonObject() cannot leave the outcome
    // at Plan.
    answer.outcome = Pdi::Outcome::Plan;
  } catch (const std::exception& e) {
    logSkillGapFailure("Error fetching collaborator PDI: ", e);
    // Starts from a fresh value so that no part of a plan travels with a failure.
    answer = Pdi{};
    answer.outcome = Pdi::Outcome::Failed;
    answer.failure = e.what();
  }
  co_return answer;
}

}  // namespace quorlen::services
