/*
 * Registers fixed replies that keep no state: two report endpoints share one acknowledgement body,
 * and two subtitle paths send the header's texts as bytes, copied from string views into the
 * strings the replies take.
 */
#include "tests/backend/sample_data_telemetry.h"

#include <string>

namespace quorlen::test {

void installTelemetrySampleData(TestBackend& backend) {
  nlohmann::ordered_json received;
  received["received"] = true;
  backend.on("POST", "/api/telemetry/client-error", Reply::json(202, received));
  backend.on("POST", "/api/telemetry/player-qoe", Reply::json(202, received));

  backend.on("GET", std::string(kDemoSubtitlesPath), Reply::bytes(200, std::string(kDemoSubtitles), "text/vtt"));
  backend.on("GET", std::string(kDemoDescriptiveSubtitlesPath),
             Reply::bytes(200, std::string(kDemoDescriptiveSubtitles), "text/vtt"));
}

}  // namespace quorlen::test
