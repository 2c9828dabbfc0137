#include "tests/backend/sample_data.h"

namespace quorlen::test {

void installSampleData(TestBackend& backend) {
  nlohmann::ordered_json health;
  health["status"] = "ok";
  backend.on("GET", "/health", Reply::json(200, health));
}

}  // namespace quorlen::test
