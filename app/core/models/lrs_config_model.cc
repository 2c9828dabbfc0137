/*
 * Converts the connection settings between JSON and the model, and prints them for debugging.
 * Missing texts decode as empty and a missing isEnabled as false; toJson() writes the same four
 * keys that fromJson() reads.
 */
#include "app/core/models/lrs_config_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

LrsConfigModel LrsConfigModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  return LrsConfigModel({
      .lrsEndpoint = in.text("lrsEndpoint"),
      .authUsername = in.text("authUsername"),
      .authPassword = in.text("authPassword"),
      .isEnabled = in.flag("isEnabled", false),
  });
}

nlohmann::ordered_json LrsConfigModel::toJson() const {
  return {
      {"lrsEndpoint", fields_.lrsEndpoint},
      {"authUsername", fields_.authUsername},
      {"authPassword", fields_.authPassword},
      {"isEnabled", fields_.isEnabled},
  };
}

std::ostream& operator<<(std::ostream& out, const LrsConfigModel& config) {
  auto j = config.toJson();
  // toJson() holds the real password, so it has to be overwritten before the dump; an empty one
  // prints as "".
  j["authPassword"] = JsonWriter::masked(config.authPassword());
  return out << "LrsConfigModel" << JsonWriter::debugText(j);
}

}  // namespace quorlen::app
