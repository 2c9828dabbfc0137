#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The management console's data of each company, read with the demo bearer
// tokens ("demo-token-<id>"). Every route judges its caller: no known token
// 401, a learner 403, a manager only inside their own company (a tenant key of
// another company is 403), and a platform operator ("admin") acts on the
// company of the tenant key it sends or, on a token-only call, of the tenant
// it last discovered (the last GET /auth/discover this backend answered).
//   GET /api/b2b/company/departments   department names (Acme's has a null, an
//   GET /api/b2b/company/regions       empty text and a number among them)
void installConsoleSampleData(TestBackend& backend);

}  // namespace quorlen::test
