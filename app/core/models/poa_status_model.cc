/*
 * Converts a learner's video status from JSON to a value and back under the same six keys, handing
 * each checkpoint to PoaCheckpointModel in both directions. Streaming goes through toJson, so a
 * key added there also shows up in the debug text.
 */
#include "app/core/models/poa_status_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

PoaStatusModel PoaStatusModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // Designated initializers must follow the declaration order in Fields.
  return PoaStatusModel({
      .videoId = in.text("videoId"),
      .userId = in.text("userId"),
      .certified = in.flag("certified", false),
      .watchedPercentage = in.real("watchedPercentage"),
      .totalWatchTimeSeconds = in.integer("totalWatchTimeSeconds"),
      .checkpointsPassed = in.list("checkpointsPassed", &PoaCheckpointModel::fromJson),
  });
}

nlohmann::ordered_json PoaStatusModel::toJson() const {
  using Json = nlohmann::ordered_json;
  // Starting from an explicit array makes an empty checkpoint list come out as [] instead of null.
  Json checkpoints = Json::array();
  for (const auto& checkpoint : fields_.checkpointsPassed) checkpoints.push_back(checkpoint.toJson());
  return {
      {"videoId", fields_.videoId},
      {"userId", fields_.userId},
      {"certified", fields_.certified},
      {"watchedPercentage", fields_.watchedPercentage},
      {"totalWatchTimeSeconds", fields_.totalWatchTimeSeconds},
      {"checkpointsPassed", std::move(checkpoints)},
  };
}

std::ostream& operator<<(std::ostream& out, const PoaStatusModel& status) {
  return out << "PoaStatusModel" << JsonWriter::debugText(status.toJson());
}

}  // namespace quorlen::app
