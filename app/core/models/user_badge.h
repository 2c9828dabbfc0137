#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// One badge the user has unlocked, as the user record lists it.
class UserBadge {
 public:
  struct Fields {
    std::string badgeId;
    DateTime unlockedAt;

    bool operator==(const Fields&) const = default;
  };

  explicit UserBadge(Fields fields) : fields_(std::move(fields)) {}

  // "badgeId" is an id text or a populated badge object (its "id", else its
  // "_id"); a missing "unlockedAt" means the time of decoding.
  static UserBadge fromJson(const nlohmann::json& json);
  // {"badgeId", "unlockedAt"}, the time as ISO 8601 text.
  nlohmann::ordered_json toJson() const;

  const std::string& badgeId() const { return fields_.badgeId; }
  DateTime unlockedAt() const { return fields_.unlockedAt; }
  const Fields& fields() const { return fields_; }

  bool operator==(const UserBadge&) const = default;

 private:
  Fields fields_;
};

std::ostream& operator<<(std::ostream& out, const UserBadge& badge);

}  // namespace quorlen::app
