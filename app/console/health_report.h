#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/theme/color.h"

// What the health tab shows of a readiness report and of an incident,
// free of widgets.
namespace quorlen::app::health_report {

struct ComponentCard {
  std::string title;
  std::string status;  // upper-cased
  std::string detail;
  ui::Color color;
  std::string icon;
};
// The six component cards, in their order; a non-object report counts as empty.
std::vector<ComponentCard> componentCards(const nlohmann::json& report);

struct IncidentRow {
  std::string component;
  std::string severity;  // upper-cased, "P1" when absent
  std::string message;
  std::string time;  // "2025-01-02 17:05:09"
  ui::Color color;
  std::string icon;
};
IncidentRow incidentRow(const nlohmann::json& incident);

// The components that are not "UP" (database, cache, storage, AI), as
// "<card title>: <status>" joined with "; "; empty when all are up.
std::string componentsNotUp(const nlohmann::json& report);

}  // namespace quorlen::app::health_report
