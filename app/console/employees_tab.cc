#include "app/console/employees_tab.h"

namespace quorlen::app {

EmployeesTab::EmployeesTab() : PlaceholderScreen("EmployeesTab") {}

}  // namespace quorlen::app
