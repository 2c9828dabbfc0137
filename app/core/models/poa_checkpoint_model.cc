/*
 * Converts an answered checkpoint between JSON and the model, and prints it in the same JSON form.
 */
#include "app/core/models/poa_checkpoint_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

PoaCheckpointModel PoaCheckpointModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // Only a missing or null timestamp falls back to the current time; an unreadable one throws. A
  // text without an offset is read as local time, while toJson() writes UTC.
  auto timestamp = in.dateTime("timestamp");
  return PoaCheckpointModel({
      .questionId = in.text("questionId"),
      .answeredCorrectly = in.flag("answeredCorrectly", false),
      .timestamp = timestamp ? *timestamp : IsoDateTime::now(),
  });
}

nlohmann::ordered_json PoaCheckpointModel::toJson() const {
  return {
      {"questionId", fields_.questionId},
      {"answeredCorrectly", fields_.answeredCorrectly},
      {"timestamp", JsonWriter::dateTime(fields_.timestamp)},
  };
}

std::ostream& operator<<(std::ostream& out, const PoaCheckpointModel& checkpoint) {
  return out << "PoaCheckpointModel" << JsonWriter::debugText(checkpoint.toJson());
}

}  // namespace quorlen::app
