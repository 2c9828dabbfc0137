#include "app/console_content/compliance_provider.h"

namespace quorlen::app {

ComplianceProvider::ComplianceProvider(services::ComplianceService& compliance) : compliance_(compliance) {}

}  // namespace quorlen::app
