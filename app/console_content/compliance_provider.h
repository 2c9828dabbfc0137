#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ComplianceService;
}

namespace quorlen::app {

// The console's compliance figures for the chosen filters (track, sector,
// region). A summary is taken whole or not at all; of overlapping reads only
// the newest one's reply counts, and `isLoading` stays set until every read
// has ended. A failed read keeps the figures and says so. The filters outlive
// the views; a change of user or tenant clears figures and filters and drops
// replies of the former session.
class ComplianceProvider : public ui::ChangeNotifier {
 public:
  explicit ComplianceProvider(services::ComplianceService& compliance);
  ~ComplianceProvider() override;

  bool isLoading() const;
  // The latest read failed; the figures of an earlier read stay.
  bool summaryFailed() const;
  // A summary has been read in this session.
  bool summaryLoaded() const;
  double complianceRate() const;
  std::int64_t completedCount() const;
  std::int64_t pendingCount() const;
  std::int64_t overdueCount() const;
  // Record objects in reply order.
  const std::vector<nlohmann::json>& records() const;

  const std::optional<std::string>& selectedTrackId() const;
  const std::optional<std::string>& selectedDepartment() const;
  const std::optional<std::string>& selectedRegion() const;
  // Store, notify, then read the summary without waiting for it.
  void setSelectedTrackId(std::optional<std::string> trackId);
  void setSelectedDepartment(std::optional<std::string> department);
  void setSelectedRegion(std::optional<std::string> region);
  // Clears the three filters, notifies once, then reads the summary.
  void resetFilters();

  // Notifies when it starts and when it ends; never fails.
  async::Task<void> fetchSummary();
  // The reports for the current filters: bytes unchanged, or none.
  async::Task<std::optional<std::string>> downloadReportCsv();
  async::Task<std::optional<std::string>> downloadReport();

 private:
  struct State;

  void startSummary();

  services::ComplianceService& compliance_;
  std::unique_ptr<State> state_;
};

}  // namespace quorlen::app
