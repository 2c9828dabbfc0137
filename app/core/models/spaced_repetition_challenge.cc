/*
 * Decodes and encodes a review question as a flat JSON object with one key per field. The stream
 * operator prints the toJson output, so the debug text includes the answer index when there is
 * one.
 */
#include "app/core/models/spaced_repetition_challenge.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

SpacedRepetitionChallenge SpacedRepetitionChallenge::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // An absent answer index stays empty instead of becoming 0, which would point at the first
  // option. The fallback tier of 1 matches the default in Fields.
  return SpacedRepetitionChallenge({
      .scheduleId = in.text("scheduleId"),
      .videoId = in.text("videoId"),
      .videoTitle = in.text("videoTitle"),
      .questionText = in.text("questionText"),
      .options = in.textList("options"),
      .correctOptionIndex = in.optionalInteger("correctOptionIndex"),
      .explanation = in.text("explanation"),
      .intervalTier = in.integer("intervalTier", 1),
  });
}

// An unset answer index goes through JsonWriter::nullable, so its key is still written.
nlohmann::ordered_json SpacedRepetitionChallenge::toJson() const {
  return {
      {"scheduleId", fields_.scheduleId},   {"videoId", fields_.videoId},
      {"videoTitle", fields_.videoTitle},   {"questionText", fields_.questionText},
      {"options", fields_.options},         {"correctOptionIndex", JsonWriter::nullable(fields_.correctOptionIndex)},
      {"explanation", fields_.explanation}, {"intervalTier", fields_.intervalTier},
  };
}

std::ostream& operator<<(std::ostream& out, const SpacedRepetitionChallenge& challenge) {
  return out << "SpacedRepetitionChallenge" << JsonWriter::debugText(challenge.toJson());
}

}  // namespace quorlen::app
