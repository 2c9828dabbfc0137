#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// The summary of one stored tutor conversation, as the history lists it.
class AiChatSessionModel {
 public:
  struct Fields {
    std::string id;
    DateTime createdAt;
    std::string lastSnippet;
    // The "createdAt" text as received ("dd/MM HH:mm" shows it without any
    // conversion); none when the key was missing.
    std::string createdAtText;

    bool operator==(const Fields&) const = default;
  };

  explicit AiChatSessionModel(Fields fields) : fields_(std::move(fields)) {}

  // "id", else "_id"; a missing "createdAt" is the time of decoding.
  static AiChatSessionModel fromJson(const nlohmann::json& json);

  const std::string& id() const { return fields_.id; }
  DateTime createdAt() const { return fields_.createdAt; }
  const std::string& lastSnippet() const { return fields_.lastSnippet; }
  const std::string& createdAtText() const { return fields_.createdAtText; }

  bool operator==(const AiChatSessionModel&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const AiChatSessionModel& session);

}  // namespace quorlen::app
