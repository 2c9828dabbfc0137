#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// One planned checkpoint of the playing video. Unlike the other models it is
// built by the client and changed in place: the attention state marks it
// triggered and passed, and clears both again when a rewind puts it back
// ahead of the playback position.
struct PoaCheckpointSchedule {
  PoaCheckpointSchedule(double timeSeconds, std::optional<nlohmann::json> question)
      : timeSeconds(timeSeconds), question(std::move(question)) {}

  // The playback second at which the checkpoint fires.
  double timeSeconds;
  // A quiz question object ("text", "options", "correctIndex"); none for a
  // plain presence check.
  std::optional<nlohmann::json> question;
  bool triggered = false;
  bool passed = false;

  bool operator==(const PoaCheckpointSchedule&) const = default;
};

}  // namespace quorlen::app
