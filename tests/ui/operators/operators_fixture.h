#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console/global_usage_dashboard.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {

// The operators' dashboard on a page of its own (or the console) over the
// console fixture. The backend answers the dashboard's reads with a healthy
// report, no incidents, a short series and the companies of `companies`
// unless a test says otherwise.
class OperatorsTest : public ConsoleTest {
 protected:
  OperatorsTest();

  static nlohmann::ordered_json healthyReport();
  static nlohmann::ordered_json seriesOf(std::vector<double> memory);

  // Signs the operator in and shows the dashboard.
  GlobalUsageDashboard& openDashboard(int initialTab, bool standalone);
  std::vector<test::RecordedRequest> requestsFor(const std::string& method, const std::string& path) const;
  // Whether the snack bar's queue shows `text` now or once those before it go.
  bool snackSays(const std::string& text);

  nlohmann::ordered_json companies;
};

}  // namespace quorlen::app
