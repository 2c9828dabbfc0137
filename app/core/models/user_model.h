#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/app_config.h"
#include "app/core/models/user_badge.h"
#include "app/core/models/user_preferences.h"

namespace quorlen::app {

// A user as the backend sends it: the signed-in user (with the bearer token)
// or a ranked user of the leaderboard. An immutable value.
class UserModel {
 public:
  struct Fields {
    std::string id;
    std::string username;
    std::string email;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> fullName;
    std::optional<std::string> bio;
    std::optional<std::string> profilePicture;
    // The bearer token: never written by toJson, masked in debug output.
    std::optional<std::string> token;
    // "user", "manager" or "admin".
    std::string role = "user";
    std::optional<AppConfig> config;
    std::int64_t coins = 0;
    std::int64_t totalXp = 0;
    std::int64_t monthlyXp = 0;
    std::vector<UserBadge> badges;
    std::int64_t followersCount = 0;
    std::int64_t followingCount = 0;
    std::optional<std::string> companyId;
    std::optional<UserPreferences> preferences;
    std::optional<std::string> department;
    std::optional<std::string> region;
    // "pt", "en", "es" or "fr".
    std::string preferredLanguage = "pt";

    bool operator==(const Fields&) const = default;
  };

  // The fields a signed-in user can change: each one given replaces its
  // field; none leaves the field as it is (nothing can be cleared).
  struct Changes {
    std::optional<std::string> bio;
    std::optional<std::int64_t> coins;
    std::optional<std::string> firstName;
    std::optional<std::string> fullName;
    std::optional<std::string> lastName;
    std::optional<UserPreferences> preferences;
    std::optional<std::string> preferredLanguage;
    std::optional<std::string> profilePicture;
    std::optional<std::string> username;
  };

  explicit UserModel(Fields fields) : fields_(std::move(fields)) {}

  // A `token` given here wins over the record's "token" key, which is then
  // not read. Throws ModelDecodeError; an error in the embedded "config"
  // fails the whole user.
  static UserModel fromJson(const nlohmann::json& json, std::optional<std::string> token = std::nullopt);

  // The stored copy: never the token; "config" reduced to name, model,
  // three flags and colour.
  nlohmann::ordered_json toJson() const;

  UserModel copyWith(const Changes& changes) const;

  const std::string& id() const { return fields_.id; }
  const std::string& username() const { return fields_.username; }
  const std::string& email() const { return fields_.email; }
  const std::optional<std::string>& firstName() const { return fields_.firstName; }
  const std::optional<std::string>& lastName() const { return fields_.lastName; }
  const std::optional<std::string>& fullName() const { return fields_.fullName; }
  const std::optional<std::string>& bio() const { return fields_.bio; }
  const std::optional<std::string>& profilePicture() const { return fields_.profilePicture; }
  const std::optional<std::string>& token() const { return fields_.token; }
  const std::string& role() const { return fields_.role; }
  const std::optional<AppConfig>& config() const { return fields_.config; }
  std::int64_t coins() const { return fields_.coins; }
  std::int64_t totalXp() const { return fields_.totalXp; }
  std::int64_t monthlyXp() const { return fields_.monthlyXp; }
  const std::vector<UserBadge>& badges() const { return fields_.badges; }
  std::int64_t followersCount() const { return fields_.followersCount; }
  std::int64_t followingCount() const { return fields_.followingCount; }
  const std::optional<std::string>& companyId() const { return fields_.companyId; }
  const std::optional<UserPreferences>& preferences() const { return fields_.preferences; }
  const std::optional<std::string>& department() const { return fields_.department; }
  const std::optional<std::string>& region() const { return fields_.region; }
  const std::string& preferredLanguage() const { return fields_.preferredLanguage; }
  const Fields& fields() const { return fields_; }

  bool operator==(const UserModel&) const = default;

 private:
  Fields fields_;
};

// Debug description: the stored form plus whether a token is set (never its
// value).
std::ostream& operator<<(std::ostream& out, const UserModel& user);

}  // namespace quorlen::app
