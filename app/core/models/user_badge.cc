/*
 * Reads and writes an unlocked badge, reducing both accepted forms of its reference to a plain id,
 * so a populated badge is written back as text only.
 */
#include "app/core/models/user_badge.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

UserBadge UserBadge::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  std::string badgeId;
  // For example, {"badgeId": {"_id": "b7"}} gives "b7".
  if (const auto* value = in.find("badgeId"); value && value->is_object()) {
    JsonReader badge = in.child("badgeId");
    badgeId = badge.text(badge.pick("id", "_id"));
  } else if (value && !value->is_string()) {
    // A number such as 7 ends here, with an error naming both accepted forms.
    throw ModelDecodeError(ModelDecodeError::Kind::type, "badgeId", "a text or an object");
  } else {
    badgeId = in.text("badgeId");
  }
  auto unlockedAt = in.dateTime("unlockedAt");
  // Decoding a record without a time twice can give unequal badges.
  return UserBadge({
      .badgeId = std::move(badgeId),
      .unlockedAt = unlockedAt ? *unlockedAt : IsoDateTime::now(),
  });
}

nlohmann::ordered_json UserBadge::toJson() const {
  return {
      {"badgeId", fields_.badgeId},
      {"unlockedAt", JsonWriter::dateTime(fields_.unlockedAt)},
  };
}

std::ostream& operator<<(std::ostream& out, const UserBadge& badge) {
  return out << "UserBadge" << JsonWriter::debugText(badge.toJson());
}

}  // namespace quorlen::app
