#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/http/client.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the skill-gap analysis: the company's heatmap, the
// consolidation of one department's gaps and one employee's development plan.
// Requests carry the bearer token only (no tenant key) and have no time limit;
// only a 200 succeeds. Signed out, nothing is sent. Built once by the service
// locator; makes no request until asked. Nothing throws.
class SkillGapService {
 public:
  // One employee's development plan: a plan, no plan (404, signed out, no
  // employee id) or a failure, which must not read as "no plan".
  struct Pdi {
    enum class Outcome { NoPlan, Plan, Failed };
    Outcome outcome = Outcome::NoPlan;
    nlohmann::json plan = nlohmann::json::object();  // the reply object, with Plan
    std::string failure;                             // with Failed: "HTTP <status>" or the connection error

    bool hasPlan() const { return outcome == Outcome::Plan; }
    bool failed() const { return outcome == Outcome::Failed; }
  };

  SkillGapService(AuthService& auth, ApiService& api);
  SkillGapService(const SkillGapService&) = delete;
  SkillGapService& operator=(const SkillGapService&) = delete;

  AuthService& auth() const { return auth_; }

  // The heatmap items (a JSON list), or none on any failure.
  async::Task<std::optional<nlohmann::json>> fetchHeatmap();
  // The department goes into the body unchanged. True only on a 200.
  async::Task<bool> consolidateGaps(std::string department);
  // The id is one percent-encoded path segment; an empty id sends nothing.
  async::Task<Pdi> fetchCollaboratorPdi(std::string employeeId);

 private:
  AuthService& auth_;
  ApiService& api_;
  http::Client client_;
};

}  // namespace quorlen::services
