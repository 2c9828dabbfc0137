/*
 * Decodes a conversation summary from JSON and prints it for debugging.
 */
#include "app/core/models/ai_chat_session_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

AiChatSessionModel AiChatSessionModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // Kept in a variable because two fields depend on it: when it is none, createdAt becomes the
  // current time and createdAtText stays empty, so a made-up time does not appear as received
  // text.
  auto createdAt = in.dateTime("createdAt");
  return AiChatSessionModel({
      .id = in.text(in.pick("id", "_id")),
      .createdAt = createdAt ? *createdAt : IsoDateTime::now(),
      .lastSnippet = in.text("lastSnippet"),
      .createdAtText = createdAt ? in.text("createdAt") : std::string(),
  });
}

std::ostream& operator<<(std::ostream& out, const AiChatSessionModel& session) {
  nlohmann::ordered_json fields = {
      {"id", session.id()},
      {"createdAt", JsonWriter::dateTime(session.createdAt())},
      {"lastSnippet", session.lastSnippet()},
  };
  return out << "AiChatSessionModel" << JsonWriter::debugText(fields);
}

}  // namespace quorlen::app
