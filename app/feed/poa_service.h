#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/models/poa_report_model.h"
#include "app/core/models/poa_status_model.h"
#include "platform/async/task.h"
#include "platform/http/client.h"
#include "platform/http/request.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of proof-of-attention checkpoints and certifications. Its
// requests carry the bearer token but no tenant key. Built once by the service
// locator; makes no request until asked.
//
// Signed out, nothing is sent and the empty result comes back at once. Only
// a 200 succeeds; another status gives the empty result silently, a failure
// (no reply, a reply that cannot be read) after a log line. Nothing throws.
// Both services must outlive the tasks returned here.
class PoaService {
 public:
  // The report's rows, or a read that failed: a failure must not look like a
  // company with no viewings.
  struct Report {
    bool failed = false;
    std::vector<app::PoaReportModel> rows;  // in reply order
  };

  PoaService(AuthService& auth, ApiService& api);
  PoaService(const PoaService&) = delete;
  PoaService& operator=(const PoaService&) = delete;

  async::Task<std::optional<app::PoaStatusModel>> getMyPoaStatus(std::string videoId);
  // The question's text, or a presence checkpoint's second as text; always
  // sent as answered correctly.
  async::Task<std::optional<app::PoaStatusModel>> recordCheckpoint(std::string questionId, std::string videoId);
  // `watchedPercentage` is sent within 0 to 100, always with a fraction
  // (a full viewing is 100.0).
  async::Task<std::optional<app::PoaStatusModel>> certifyCompletion(std::int64_t totalWatchTimeSeconds,
                                                                    std::string videoId, double watchedPercentage);
  // Signed out: empty, not failed.
  async::Task<Report> getPoaReport();

 private:
  http::Request request(std::string method, std::string url) const;
  async::Task<std::optional<app::PoaStatusModel>> statusReply(http::Request request, const char* failure);

  AuthService& auth_;
  ApiService& api_;
  // One session for every request: no new connection per position report.
  http::Client client_;
};

}  // namespace quorlen::services
