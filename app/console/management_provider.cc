#include "app/console/management_provider.h"

#include <utility>

namespace quorlen::app {

struct ManagementProvider::State {
  std::vector<nlohmann::json> trainingReport;
  LoadState trainingReportState = LoadState::NotLoaded;
  std::vector<nlohmann::json> orders;
  LoadState ordersState = LoadState::NotLoaded;
  std::vector<nlohmann::json> products;
  LoadState productsState = LoadState::NotLoaded;
  std::vector<std::shared_ptr<nlohmann::json>> videos;
  LoadState videosState = LoadState::NotLoaded;
  std::vector<nlohmann::json> employees;
  LoadState employeesState = LoadState::NotLoaded;
  std::vector<nlohmann::json> moderationReports;
  LoadState moderationReportsState = LoadState::NotLoaded;
  std::vector<nlohmann::json> pendingApprovals;
  LoadState pendingApprovalsState = LoadState::NotLoaded;
  std::optional<nlohmann::json> salesStats;
  LoadState salesStatsState = LoadState::NotLoaded;
  std::optional<SsoConfigModel> ssoConfig;
  LoadState ssoConfigState = LoadState::NotLoaded;
  std::optional<std::string> error;
  std::vector<std::string> departments;
  LoadState departmentsState = LoadState::NotLoaded;
  std::vector<std::string> regions;
  LoadState regionsState = LoadState::NotLoaded;
  int running = 0;
};

ManagementProvider::ManagementProvider(services::ApiService& api, services::AuthService& auth,
                                       services::EcommerceService& ecommerce, services::VideoService& videos)
    : api_(api), auth_(auth), ecommerce_(ecommerce), videos_(videos), state_(std::make_unique<State>()) {}

ManagementProvider::~ManagementProvider() = default;

const std::vector<nlohmann::json>& ManagementProvider::trainingReport() const { return state_->trainingReport; }
ManagementProvider::LoadState ManagementProvider::trainingReportState() const { return state_->trainingReportState; }
const std::vector<nlohmann::json>& ManagementProvider::orders() const { return state_->orders; }
ManagementProvider::LoadState ManagementProvider::ordersState() const { return state_->ordersState; }
const std::vector<nlohmann::json>& ManagementProvider::products() const { return state_->products; }
ManagementProvider::LoadState ManagementProvider::productsState() const { return state_->productsState; }
const std::vector<std::shared_ptr<nlohmann::json>>& ManagementProvider::videos() const { return state_->videos; }
ManagementProvider::LoadState ManagementProvider::videosState() const { return state_->videosState; }
const std::vector<nlohmann::json>& ManagementProvider::employees() const { return state_->employees; }
ManagementProvider::LoadState ManagementProvider::employeesState() const { return state_->employeesState; }
const std::vector<nlohmann::json>& ManagementProvider::moderationReports() const { return state_->moderationReports; }
ManagementProvider::LoadState ManagementProvider::moderationReportsState() const {
  return state_->moderationReportsState;
}
const std::vector<nlohmann::json>& ManagementProvider::pendingApprovals() const { return state_->pendingApprovals; }
ManagementProvider::LoadState ManagementProvider::pendingApprovalsState() const {
  return state_->pendingApprovalsState;
}
const std::optional<nlohmann::json>& ManagementProvider::salesStats() const { return state_->salesStats; }
ManagementProvider::LoadState ManagementProvider::salesStatsState() const { return state_->salesStatsState; }
const std::optional<SsoConfigModel>& ManagementProvider::ssoConfig() const { return state_->ssoConfig; }
ManagementProvider::LoadState ManagementProvider::ssoConfigState() const { return state_->ssoConfigState; }
bool ManagementProvider::isLoading() const { return state_->running > 0; }
const std::optional<std::string>& ManagementProvider::error() const { return state_->error; }
const std::vector<std::string>& ManagementProvider::departments() const { return state_->departments; }
ManagementProvider::LoadState ManagementProvider::departmentsState() const { return state_->departmentsState; }
const std::vector<std::string>& ManagementProvider::regions() const { return state_->regions; }
ManagementProvider::LoadState ManagementProvider::regionsState() const { return state_->regionsState; }

// Interface stubs: filled in by the implementation that follows.
async::Task<void> ManagementProvider::loadAllData() { co_return; }
async::Task<void> ManagementProvider::fetchEmployees() { co_return; }
async::Task<void> ManagementProvider::fetchVideos() { co_return; }
async::Task<void> ManagementProvider::fetchCatalog() { co_return; }
async::Task<void> ManagementProvider::fetchSalesData() { co_return; }
async::Task<void> ManagementProvider::fetchPendingApprovals() { co_return; }
async::Task<void> ManagementProvider::fetchModerationReports() { co_return; }
async::Task<void> ManagementProvider::fetchReport() { co_return; }
async::Task<void> ManagementProvider::fetchDepartmentsAndRegions() { co_return; }
async::Task<void> ManagementProvider::fetchSsoConfig() { co_return; }
async::Task<void> ManagementProvider::fetchLrsConfig() { co_return; }
async::Task<bool> ManagementProvider::updateEmployee(std::string, std::string, std::optional<std::string>,
                                                     std::optional<std::string>) {
  co_return false;
}
async::Task<bool> ManagementProvider::updateEmployeeRole(std::string, std::string) { co_return false; }
async::Task<bool> ManagementProvider::removeEmployee(std::string) { co_return false; }
async::Task<std::optional<nlohmann::json>> ManagementProvider::importEmployeesCsv(std::string) {
  co_return std::nullopt;
}
async::Task<bool> ManagementProvider::updateSsoConfig(bool, std::string, std::string, std::string, std::string) {
  co_return false;
}
async::Task<std::optional<std::string>> ManagementProvider::generateScimToken() { co_return std::nullopt; }
async::Task<bool> ManagementProvider::updateCompanyBranding(std::string, std::string, std::vector<std::string>,
                                                            std::optional<std::string>, std::optional<std::string>) {
  co_return false;
}
async::Task<nlohmann::json> ManagementProvider::getBrandingUploadIntent(std::string) {
  co_return nlohmann::json::object();
}
async::Task<void> ManagementProvider::uploadLogoToR2(std::string, std::string, std::string) { co_return; }
async::Task<bool> ManagementProvider::dismissReport(std::string) { co_return false; }
async::Task<bool> ManagementProvider::removeVideoFromModeration(std::string) { co_return false; }
async::Task<bool> ManagementProvider::deleteBatchVideos(std::vector<std::string>) { co_return false; }
async::Task<bool> ManagementProvider::moderateOrder(std::string, std::string, std::optional<std::string>) {
  co_return false;
}

}  // namespace quorlen::app
