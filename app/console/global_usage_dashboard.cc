#include "app/console/global_usage_dashboard.h"

namespace quorlen::app {

GlobalUsageDashboard::GlobalUsageDashboard(int initialTab, bool standalone, Impersonate onImpersonate)
    : PlaceholderScreen("GlobalUsageDashboard"),
      initialTab_(initialTab),
      standalone_(standalone),
      onImpersonate_(std::move(onImpersonate)) {}

}  // namespace quorlen::app
