#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/sso_config_model.h"
#include "platform/async/task.h"
#include "platform/http/client.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ApiService;
class AuthService;
class EcommerceService;
class VideoService;
}  // namespace quorlen::services

namespace quorlen::app {

// State of the management console: people, content, settings and reports of
// the current tenant. One instance serves the whole run; it keeps one HTTP
// client of its own (more than two connections per host, so the reads of a
// full load really run side by side) and hands it to the video and shop
// services it calls. Starts with empty lists and requests nothing until a
// console view asks.
//
// Every list and object carries a load state, so that a view can tell "none"
// from "could not be read": a failed read keeps the data it had, marks the
// field Failed and notifies. When the user or tenant changes, every field
// returns to its start and replies to requests of the former session change
// nothing (callers still get their answer).
//
// Only two operations set error(): a failed training report and a failed
// branding save; the console then shows its error page until the next
// loadAllData().
class ManagementProvider : public ui::ChangeNotifier {
 public:
  enum class LoadState { NotLoaded, Loaded, Failed };

  ManagementProvider(services::ApiService& api, services::AuthService& auth, services::EcommerceService& ecommerce,
                     services::VideoService& videos);
  ~ManagementProvider() override;

  // ---- Fields ---------------------------------------------------------------
  // JSON entries are kept exactly as the server sent them.
  const std::vector<nlohmann::json>& trainingReport() const;
  LoadState trainingReportState() const;
  const std::vector<nlohmann::json>& orders() const;
  LoadState ordersState() const;
  const std::vector<nlohmann::json>& products() const;
  LoadState productsState() const;
  // Shared so that a dialog can keep the record it edits alive across a
  // reload; each entry carries "public_id".
  const std::vector<std::shared_ptr<nlohmann::json>>& videos() const;
  LoadState videosState() const;
  // Each entry carries "_id".
  const std::vector<nlohmann::json>& employees() const;
  LoadState employeesState() const;
  // Each entry carries "_id" and "videoId".
  const std::vector<nlohmann::json>& moderationReports() const;
  LoadState moderationReportsState() const;
  // Each entry carries "_id".
  const std::vector<nlohmann::json>& pendingApprovals() const;
  LoadState pendingApprovalsState() const;
  // {"totalRevenue", "orderCount"}.
  const std::optional<nlohmann::json>& salesStats() const;
  LoadState salesStatsState() const;
  const std::optional<SsoConfigModel>& ssoConfig() const;
  LoadState ssoConfigState() const;
  // True while any full load or branding save runs.
  bool isLoading() const;
  // Portuguese, shown as is.
  const std::optional<std::string>& error() const;
  const std::vector<std::string>& departments() const;
  LoadState departmentsState() const;
  const std::vector<std::string>& regions() const;
  LoadState regionsState() const;

  // ---- Reads ----------------------------------------------------------------
  // Reads what the signed-in role and the tenant's flags allow, side by side;
  // completes when every started read has finished. Never raises.
  async::Task<void> loadAllData();
  // None of these raises.
  async::Task<void> fetchEmployees();
  async::Task<void> fetchVideos();
  async::Task<void> fetchCatalog();
  async::Task<void> fetchSalesData();
  async::Task<void> fetchPendingApprovals();
  async::Task<void> fetchModerationReports();
  async::Task<void> fetchReport();
  async::Task<void> fetchDepartmentsAndRegions();
  async::Task<void> fetchSsoConfig();
  async::Task<void> fetchLrsConfig();

  // ---- Changes --------------------------------------------------------------
  // True when the backend accepted the change.
  async::Task<bool> updateEmployee(std::string employeeId, std::string role,
                                   std::optional<std::string> department = std::nullopt,
                                   std::optional<std::string> region = std::nullopt);
  async::Task<bool> updateEmployeeRole(std::string employeeId, std::string role);
  async::Task<bool> removeEmployee(std::string employeeId);
  // The 200 reply (an object with counts and message, else whatever JSON it
  // held, null when none), or none when the import failed.
  async::Task<std::optional<nlohmann::json>> importEmployeesCsv(std::string csv);
  async::Task<bool> updateSsoConfig(bool enabled, std::string providerType, std::string entryPoint, std::string issuer,
                                    std::string cert);
  // The new token, or none.
  async::Task<std::optional<std::string>> generateScimToken();
  // Runs a loading cycle; on failure sets error().
  async::Task<bool> updateCompanyBranding(std::string appName, std::string primaryColor,
                                          std::vector<std::string> allowedTags, std::optional<std::string> logoLight,
                                          std::optional<std::string> logoDark);
  // The reply object ("uploadUrl", "publicUrl"). Raises std::runtime_error
  // (or the transport's error) on failure.
  async::Task<nlohmann::json> getBrandingUploadIntent(std::string contentType);
  // PUTs the bytes to the presigned address. Raises std::runtime_error
  // ("HTTP <status>: <body>") or the transport's error on failure.
  async::Task<void> uploadLogoToR2(std::string uploadUrl, std::string bytes, std::string contentType);
  async::Task<bool> dismissReport(std::string reportId);
  async::Task<bool> removeVideoFromModeration(std::string videoId);
  // False without a request for an empty list.
  async::Task<bool> deleteBatchVideos(std::vector<std::string> publicIds);
  // `status` is "approved" or "rejected".
  async::Task<bool> moderateOrder(std::string orderId, std::string status,
                                  std::optional<std::string> rejectionReason = std::nullopt);

 private:
  struct State;

  // "Content-Type" and the bearer token; the tenant key added when one is set.
  http::Headers tokenHeaders() const;
  http::Headers tenantHeaders() const;

  services::ApiService& api_;
  services::AuthService& auth_;
  services::EcommerceService& ecommerce_;
  services::VideoService& videos_;
  http::Client client_;
  std::unique_ptr<State> state_;
};

}  // namespace quorlen::app
