#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Skill gaps and compliance of Acme Academy, read with the demo bearer tokens
// ("demo-token-<id>"): no known token 401, a learner 403, a manager or
// administrator sees their own company (other companies have no data).
//   GET  /api/b2b/analytics/skill-gap/heatmap          levels in every band, recommended tracks
//   POST /api/b2b/analytics/skill-gap/consolidate      {"department"}: raises that department's
//                                                      weakest skill by 10 (at most 100)
//   GET  /api/b2b/analytics/skill-gap/collaborator/:id a plan for bruno (b2b-user), else 404
//   GET  /api/b2b/compliance/summary                   filtered by trackId, department, region
//   GET  /api/b2b/compliance/export/csv                the same records as CSV (a "=HYPERLINK(…)" name)
//   GET  /api/b2b/compliance/export/pdf                the same records as a PDF (cairo and pango)
void installComplianceSampleData(TestBackend& backend);

}  // namespace quorlen::test
