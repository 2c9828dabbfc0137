/*
 * Turns backend user records into values, writes the form to be stored and derives changed copies.
 * fromJson fills one Fields struct and hands badges, config and preferences to their own types.
 * toJson leaves the token out, so a caller that decodes its output has to pass the token in again.
 * The stream operator starts from toJson and adds a masked token.
 */
#include "app/core/models/user_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

UserModel UserModel::fromJson(const nlohmann::json& json, std::optional<std::string> token) {
  JsonReader in(json);
  Fields f;
  f.badges = in.list("badges", &UserBadge::fromJson);
  f.id = in.text(in.pick("id", "_id"));
  f.username = in.text("username");
  f.email = in.text("email");
  f.firstName = in.optionalText("firstName");
  f.lastName = in.optionalText("lastName");
  f.fullName = in.optionalText("fullName");
  f.bio = in.optionalText("bio");
  f.profilePicture = in.optionalText("profilePicture");
  // The test is on the optional and not on its content, so an empty text passed as the token still
  // counts as given.
  f.token = token ? std::move(token) : in.optionalText("token");
  f.role = in.text("role", "user");
  f.config = in.nested("config", &AppConfig::fromMap);
  f.coins = in.integer("coins");
  f.totalXp = in.integer("totalXp");
  f.monthlyXp = in.integer("monthlyXp");
  f.followersCount = in.integer("followersCount");
  f.followingCount = in.integer("followingCount");
  f.companyId = in.optionalText("company_id");
  f.preferences = in.nested("preferences", &UserPreferences::fromJson);
  f.department = in.optionalText("department");
  f.region = in.optionalText("region");
  f.preferredLanguage = in.text("preferredLanguage", "pt");
  return UserModel(std::move(f));
}

nlohmann::ordered_json UserModel::toJson() const {
  using Json = nlohmann::ordered_json;
  // A default-constructed value is null, so a user without a config is written with "config": null
  // and the key stays present.
  Json config;
  if (fields_.config) {
    const AppConfig& c = *fields_.config;
    config = {
        {"app_name", c.appName()},
        {"model", appBusinessModelName(c.businessModel())},
        {"enable_shoppable_link", c.enableShoppableLink()},
        {"enable_training_progress", c.enableTrainingProgress()},
        {"enable_gifts", c.enableGifts()},
        {"primary_color", c.primaryColor()},
    };
  }
  // Without the explicit array, a user with no badges would be written with null instead of [].
  Json badges = Json::array();
  for (const auto& badge : fields_.badges) badges.push_back(badge.toJson());
  Json preferences = fields_.preferences ? fields_.preferences->toJson() : Json();

  Json j = Json::object();
  j["id"] = fields_.id;
  j["username"] = fields_.username;
  j["email"] = fields_.email;
  j["firstName"] = JsonWriter::nullable(fields_.firstName);
  j["lastName"] = JsonWriter::nullable(fields_.lastName);
  j["fullName"] = JsonWriter::nullable(fields_.fullName);
  j["bio"] = JsonWriter::nullable(fields_.bio);
  j["profilePicture"] = JsonWriter::nullable(fields_.profilePicture);
  j["role"] = fields_.role;
  j["config"] = std::move(config);
  j["coins"] = fields_.coins;
  j["totalXp"] = fields_.totalXp;
  j["monthlyXp"] = fields_.monthlyXp;
  j["badges"] = std::move(badges);
  j["followersCount"] = fields_.followersCount;
  j["followingCount"] = fields_.followingCount;
  j["company_id"] = JsonWriter::nullable(fields_.companyId);
  j["preferences"] = std::move(preferences);
  j["department"] = JsonWriter::nullable(fields_.department);
  j["region"] = JsonWriter::nullable(fields_.region);
  j["preferredLanguage"] = fields_.preferredLanguage;
  return j;
}

// Edits a copy, so this object is unchanged, and fields that Changes lacks, such as the id, role
// and token, carry over. With coins 50 and bio "Hi", a change holding only coins 80 gives coins 80
// and bio "Hi".
UserModel UserModel::copyWith(const Changes& changes) const {
  Fields f = fields_;
  // Generic because the targets differ: coins takes the plain value, while bio is itself optional
  // and becomes set. A change of coins to 0 is applied, since only the presence of a value is
  // tested.
  auto apply = [](auto& field, const auto& change) {
    if (change) field = *change;
  };
  apply(f.bio, changes.bio);
  apply(f.coins, changes.coins);
  apply(f.firstName, changes.firstName);
  apply(f.fullName, changes.fullName);
  apply(f.lastName, changes.lastName);
  apply(f.preferences, changes.preferences);
  apply(f.preferredLanguage, changes.preferredLanguage);
  apply(f.profilePicture, changes.profilePicture);
  apply(f.username, changes.username);
  return UserModel(std::move(f));
}

std::ostream& operator<<(std::ostream& out, const UserModel& user) {
  auto j = user.toJson();
  // toJson has no such key, so it is added here, and only in masked form.
  j["token"] = JsonWriter::masked(user.token());
  return out << "UserModel" << JsonWriter::debugText(j);
}

}  // namespace quorlen::app
