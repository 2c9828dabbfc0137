#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Routes and canned data the standalone backend serves for the demo. Each
// subsystem adds its routes here as it lands.
void installSampleData(TestBackend& backend);

}  // namespace quorlen::test
