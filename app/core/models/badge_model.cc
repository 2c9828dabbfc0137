/*
 * Converts a badge from and to JSON and prints it through toJson. Decoding takes the identifier
 * from either of two keys while writing uses "id", so a badge read from "_id" is not written back
 * in the form it came in.
 */
#include "app/core/models/badge_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

BadgeModel BadgeModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  return BadgeModel({
      .id = in.text(in.pick("id", "_id")),
      .name = in.text("name"),
      .description = in.text("description"),
      .icon = in.text("icon"),
      .requirementType = in.text("requirementType"),
      .requirementValue = in.integer("requirementValue"),
      .isUnlocked = in.flag("isUnlocked", false),
      .unlockedAt = in.dateTime("unlockedAt"),
  });
}

nlohmann::ordered_json BadgeModel::toJson() const {
  // Each key is written even when its value is empty or unset, and ordered_json keeps this order.
  return {
      {"id", fields_.id},
      {"name", fields_.name},
      {"description", fields_.description},
      {"icon", fields_.icon},
      {"requirementType", fields_.requirementType},
      {"requirementValue", fields_.requirementValue},
      {"isUnlocked", fields_.isUnlocked},
      {"unlockedAt", JsonWriter::dateTime(fields_.unlockedAt)},
  };
}

std::ostream& operator<<(std::ostream& out, const BadgeModel& badge) {
  return out << "BadgeModel" << JsonWriter::debugText(badge.toJson());
}

}  // namespace quorlen::app
