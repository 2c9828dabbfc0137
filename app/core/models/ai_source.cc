/*
 * Converts a cited passage from and to JSON, under the same three keys in both directions, and
 * prints it through toJson.
 */
#include "app/core/models/ai_source.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

AiSource AiSource::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  return AiSource({
      .videoId = in.text("videoId"),
      .videoTitle = in.text("videoTitle"),
      .timestampInVideo = in.integer("timestampInVideo"),
  });
}

nlohmann::ordered_json AiSource::toJson() const {
  // ordered_json keeps the keys in the order written here, where nlohmann::json would sort them.
  return {
      {"videoId", fields_.videoId},
      {"videoTitle", fields_.videoTitle},
      {"timestampInVideo", fields_.timestampInVideo},
  };
}

std::ostream& operator<<(std::ostream& out, const AiSource& source) {
  return out << "AiSource" << JsonWriter::debugText(source.toJson());
}

}  // namespace quorlen::app
