#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The platform operators' reads and the tenant's usage, with the demo bearer
// tokens ("demo-token-<id>"; ids ending in "-adm" are operators, "-mgr"
// managers of their own company).
//   GET  /api/admin/companies/usage         operators: every company with its key, plan,
//                                            limits and consumption (Acme near 90 % of its
//                                            tokens, Forja without limits); others 403
//   PUT  /api/admin/companies/:id/limits    operators: {"maxSeats","maxStorageGB","maxAiTokens"},
//                                            whole numbers ≥ -1 (400 otherwise), stored
//   GET  /health/ready                      the readiness report; QUORLEN_DEMO_HEALTH=degraded
//                                            answers 503 with it, =slow answers after 8 s
//   GET  /health/timeseries?window=6h|12h|24h  operators: "points" every 15 min ("timeLabel",
//                                            four metrics; 97 for 24h) and "stats"
//   GET  /health/incidents                  operators: {"incidents": [...]} with "timestamp"
//   POST /health/test-alert  /health/digest operators: {"success": true, ...}
//   GET  /api/admin/tenant-metrics          managers (own company) and operators: {"metrics"}
//   GET  /api/admin/consumption-history     the same callers: {"history"} of six months
void installOperatorsSampleData(TestBackend& backend);

}  // namespace quorlen::test
