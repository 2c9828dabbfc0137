#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Field tips of the Acme tenant ("DEMO_B2B_ACME_KEY"), read with the demo
// bearer tokens ("demo-token-<id>"). Stateful: submitted tips wait in the
// pending list until a manager moderates them.
//   GET  /api/b2b/ugc/check-title?title=  {"available"}: false for a title of the
//                                         Acme shelf or of a submitted tip (case and
//                                         blanks aside); 401 without the tenant key
//   POST /api/b2b/ugc/submit              201 {"message", "video"}; 400 {"error"} for a
//                                         body without "titulo", "url" or "public_id";
//                                         409 {"error": "DUPLICATE_TITLE"} for a taken title
//   GET  /api/b2b/ugc/pending             the pending tips, oldest first (managers and
//                                         administrators; 403 for learners)
//   POST /api/b2b/ugc/:id/moderate        {"status": "approved"|"rejected",
//                                         "rejectionReason"?}: 200; 404 for an id not
//                                         pending, 400 for another status
// Any other token gets 401.
void installUgcSampleData(TestBackend& backend);

}  // namespace quorlen::test
