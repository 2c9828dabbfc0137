#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The user's visibility and notification choices; every flag is on unless
// the record says otherwise. The same object is what a profile update sends.
class UserPreferences {
 public:
  struct Fields {
    bool showInLeaderboard = true;
    bool showLikes = true;
    bool receiveNotifications = true;

    bool operator==(const Fields&) const = default;
  };

  explicit UserPreferences(Fields fields) : fields_(fields) {}

  static UserPreferences fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  bool showInLeaderboard() const { return fields_.showInLeaderboard; }
  bool showLikes() const { return fields_.showLikes; }
  bool receiveNotifications() const { return fields_.receiveNotifications; }
  const Fields& fields() const { return fields_; }

  bool operator==(const UserPreferences&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const UserPreferences& preferences);

}  // namespace quorlen::app
