#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/http/client.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of the compliance figures and reports. Requests carry
// the bearer token only (no tenant key) and no time limit, go through one
// client of the service, and succeed only on a 200. The filters form the
// query in the order trackId, department, region; empty ones are left out,
// and without filters there is no query at all. Signed out, nothing is sent.
// Built once by the service locator; makes no request until asked. Nothing
// throws.
class ComplianceService {
 public:
  ComplianceService(AuthService& auth, ApiService& api);
  ComplianceService(const ComplianceService&) = delete;
  ComplianceService& operator=(const ComplianceService&) = delete;

  AuthService& auth() const { return auth_; }

  // The summary object, or none.
  async::Task<std::optional<nlohmann::json>> fetchComplianceSummary(std::optional<std::string> department,
                                                                    std::optional<std::string> region,
                                                                    std::optional<std::string> trackId);
  // The report's bytes exactly as received, or none.
  async::Task<std::optional<std::string>> downloadComplianceCsv(std::optional<std::string> department,
                                                                std::optional<std::string> region,
                                                                std::optional<std::string> trackId);
  async::Task<std::optional<std::string>> downloadCompliancePdf(std::optional<std::string> trackId,
                                                                std::optional<std::string> department,
                                                                std::optional<std::string> region);

  // The address of `path` with the filters as its query.
  std::string filteredUrl(const char* path, const std::optional<std::string>& trackId,
                          const std::optional<std::string>& department, const std::optional<std::string>& region) const;

 private:
  async::Task<std::optional<std::string>> download(std::string url, const char* failure);

  AuthService& auth_;
  ApiService& api_;
  http::Client client_;
};

}  // namespace quorlen::services
