#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/clock.h"
#include "platform/async/task.h"

namespace quorlen::services {
class ApiService;
class AuthService;
}  // namespace quorlen::services

namespace quorlen::app {

// The platform operators' own requests: every company's usage, a company's
// limits and the backend's readiness. None sends a tenant key; the readiness
// probe sends no header at all. Failures come back as texts for the screen,
// never as a quote of a reply body, and no reply is logged.
class OperatorsService {
 public:
  OperatorsService(services::ApiService& api, services::AuthService& auth, async::Clock& clock);

  struct Companies {
    std::optional<nlohmann::json> list;  // the records, on success
    std::string error;                   // "Erro ao buscar dados: 403", "Erro de conexão: …"
  };
  // Each company's "apiKey" is registered with the log redaction on arrival.
  async::Task<Companies> fetchCompaniesUsage();

  struct Limits {
    std::int64_t maxSeats = -1;
    std::int64_t maxStorageGB = -1;
    std::int64_t maxAiTokens = -1;
  };
  // Empty on success, else "Erro: 500" or "Erro de conexão: …". An empty id
  // sends nothing.
  async::Task<std::string> saveLimits(std::string companyId, Limits limits);

  struct Readiness {
    std::optional<nlohmann::json> report;  // on status 200
    int status = 0;                        // any other status
    std::string failure;                   // no usable reply: a short sentence
  };
  // Limited to 5 seconds.
  async::Task<Readiness> fetchReadiness();

  // A short sentence for a request that gave no usable reply (time-out,
  // refused connection, unreadable reply).
  static std::string problemOf(const std::exception& error);

 private:
  services::ApiService& api_;
  services::AuthService& auth_;
  async::Clock& clock_;
};

}  // namespace quorlen::app
