/*
 * Reads and writes one language version of a video, accepting two names for the subtitles key but
 * writing just "subtitlesUrl".
 */
#include "app/core/models/video_translation.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

VideoTranslation VideoTranslation::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // Designated initialisers must follow the order in which Fields declares its members.
  return VideoTranslation({
      .lang = in.text("lang"),
      .transcript = in.text("transcript"),
      .subtitlesUrl = in.text(in.pick("subtitlesUrl", "subtitleUrl")),
      .audioUrl = in.text("audioUrl"),
  });
}

nlohmann::ordered_json VideoTranslation::toJson() const {
  // A list made up of string-and-value pairs becomes a JSON object, in this order.
  return {
      {"lang", fields_.lang},
      {"transcript", fields_.transcript},
      {"subtitlesUrl", fields_.subtitlesUrl},
      {"audioUrl", fields_.audioUrl},
  };
}

std::ostream& operator<<(std::ostream& out, const VideoTranslation& translation) {
  return out << "VideoTranslation" << JsonWriter::debugText(translation.toJson());
}

}  // namespace quorlen::app
