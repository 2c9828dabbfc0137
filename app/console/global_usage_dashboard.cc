#include "app/console/global_usage_dashboard.h"

namespace quorlen::app {

GlobalUsageDashboard::GlobalUsageDashboard(int initialTab, bool standalone)
    : PlaceholderScreen("GlobalUsageDashboard"), initialTab_(initialTab), standalone_(standalone) {}

}  // namespace quorlen::app
