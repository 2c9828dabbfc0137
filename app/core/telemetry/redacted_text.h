#pragma once

#include <string>
#include <string_view>

namespace quorlen::app {

// Text that leaves the process (telemetry reports, log lines naming an
// address) with its credentials removed: registered secrets and bearer values
// (log::redact) and the query string of every URL, where presigned addresses
// carry their signature. Invalid UTF-8 is replaced, so the text always fits
// into JSON.
class RedactedText {
 public:
  static std::string of(std::string_view text);

  // "https://host/file.vtt?X-Amz-Signature=…#t=1" → "https://host/file.vtt".
  static std::string withoutUrlQueries(std::string_view text);
};

}  // namespace quorlen::app
