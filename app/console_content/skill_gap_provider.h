#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console_content/skill_gap_service.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::app {

// The skill-gap analysis of the console: the heatmap of the last successful
// read, whether the latest read failed, and the plan requests of the employee
// rows (passed through, not kept). A change of user or tenant clears the
// heatmap and drops replies of the former session; of overlapping heatmap
// reads only the newest one's reply counts.
class SkillGapProvider : public ui::ChangeNotifier {
 public:
  explicit SkillGapProvider(services::SkillGapService& skillGaps);
  ~SkillGapProvider() override;

  // Heatmap items (JSON objects) in reply order.
  const std::vector<nlohmann::json>& heatmap() const;
  // The latest heatmap read failed; the items of an earlier read stay.
  bool heatmapFailed() const;
  // A heatmap read has succeeded in this session.
  bool heatmapLoaded() const;

  // Notifies when it starts and when it ends.
  async::Task<void> fetchHeatmap();
  // On success reads the heatmap again before answering true; a refused
  // consolidation answers false without a new read. Notifies at start and end.
  async::Task<bool> consolidateGaps(std::string department);
  // The service's answer unchanged; neither kept nor notified.
  async::Task<services::SkillGapService::Pdi> fetchCollaboratorPdi(std::string employeeId);

 private:
  struct State;

  services::SkillGapService& skillGaps_;
  std::unique_ptr<State> state_;
};

}  // namespace quorlen::app
