/*
 * Converts three on/off choices to and from a flat JSON object. The model holds a definite value
 * for each, so toJson writes all three keys even if the decoded record left some out.
 */
#include "app/core/models/user_preferences.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

UserPreferences UserPreferences::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  // For example, {"showLikes": false} turns off that flag and leaves the other two on.
  return UserPreferences({
      .showInLeaderboard = in.flag("showInLeaderboard", true),
      .showLikes = in.flag("showLikes", true),
      .receiveNotifications = in.flag("receiveNotifications", true),
  });
}

nlohmann::ordered_json UserPreferences::toJson() const {
  return {
      {"showInLeaderboard", fields_.showInLeaderboard},
      {"showLikes", fields_.showLikes},
      {"receiveNotifications", fields_.receiveNotifications},
  };
}

std::ostream& operator<<(std::ostream& out, const UserPreferences& preferences) {
  return out << "UserPreferences" << JsonWriter::debugText(preferences.toJson());
}

}  // namespace quorlen::app
