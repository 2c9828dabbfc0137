#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/ai_source.h"
#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// One message of a tutor conversation. Sender "user" is the learner; any
// other sender is the tutor.
class AiMessageModel {
 public:
  static constexpr const char* kUser = "user";

  struct Fields {
    std::string sender = kUser;
    std::string text;
    DateTime timestamp;
    // Only tutor answers cite passages.
    std::vector<AiSource> sources;

    bool operator==(const Fields&) const = default;
  };

  explicit AiMessageModel(Fields fields) : fields_(std::move(fields)) {}

  // A missing "timestamp" is the time of decoding (a text without an offset
  // is local time); one bad source rejects the message.
  static AiMessageModel fromJson(const nlohmann::json& json);
  // {"sender", "text", "timestamp", "sources"}, the time as ISO 8601 text.
  nlohmann::ordered_json toJson() const;

  const std::string& sender() const { return fields_.sender; }
  bool isUser() const { return fields_.sender == kUser; }
  const std::string& text() const { return fields_.text; }
  DateTime timestamp() const { return fields_.timestamp; }
  const std::vector<AiSource>& sources() const { return fields_.sources; }

  bool operator==(const AiMessageModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const AiMessageModel& message);

}  // namespace quorlen::app
