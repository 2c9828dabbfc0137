#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Everything the standalone backend serves for the demo: every subsystem's
// routes and sample data, in the order they build on each other.
void installDemoData(TestBackend& backend);

}  // namespace quorlen::test
