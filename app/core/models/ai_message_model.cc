/*
 * Converts a conversation message from and to JSON; the debug output reuses toJson, so a field
 * added there shows up in both.
 */
#include "app/core/models/ai_message_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

AiMessageModel AiMessageModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // None here gives the message the current time, so decoding the same JSON twice can give unequal
  // messages.
  auto timestamp = in.dateTime("timestamp");
  return AiMessageModel({
      .sender = in.text("sender", kUser),
      .text = in.text("text"),
      .timestamp = timestamp ? *timestamp : IsoDateTime::now(),
      .sources = in.list("sources", &AiSource::fromJson),
  });
}

nlohmann::ordered_json AiMessageModel::toJson() const {
  // Starts as an explicit array, so a message without sources is written with [] and not null.
  auto sources = nlohmann::ordered_json::array();
  for (const AiSource& source : fields_.sources) sources.push_back(source.toJson());
  return {
      {"sender", fields_.sender},
      {"text", fields_.text},
      {"timestamp", JsonWriter::dateTime(fields_.timestamp)},
      {"sources", std::move(sources)},
  };
}

std::ostream& operator<<(std::ostream& out, const AiMessageModel& message) {
  return out << "AiMessageModel" << JsonWriter::debugText(message.toJson());
}

}  // namespace quorlen::app
