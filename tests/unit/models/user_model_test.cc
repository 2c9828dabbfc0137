/*
 * Pins down how a user record is decoded from JSON, written back for local storage, copied with
 * changes and printed for debugging. The cases show missing or null keys taking defaults, while a
 * wrong type such as a text in place of a flag throws ModelDecodeError. fullUser() supplies one
 * richly filled record to the later tests. The storage and copy tests compare whole Fields values,
 * so a change to a field the test does not name shows up as well. The longest path is the storage
 * test: decode, write, look for leaked secrets, decode again and compare with a deliberately
 * reduced expectation.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/model_decode_error.h"
#include "app/core/models/user_model.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;

// Comparing with a default-built Fields ties the decoder's defaults to the struct's own: change
// one without the other and this fails. "id" takes precedence over "_id", but a null "id" counts
// as missing, so the third record yields "b".
TEST(UserModel, MinimalRecordTakesTheDefaults) {
  UserModel user = UserModel::fromJson(R"({"_id": "u1"})"_json);
  UserModel::Fields expected;
  expected.id = "u1";
  EXPECT_EQ(user.fields(), expected);
  EXPECT_EQ(user.role(), "user");
  EXPECT_EQ(user.preferredLanguage(), "pt");
  EXPECT_EQ(UserModel::fromJson(R"({"id": "a", "_id": "b"})"_json).id(), "a");
  EXPECT_EQ(UserModel::fromJson(R"({"id": null, "_id": "b"})"_json).id(), "b");
}

// The argument comes first, then the record's "token", then nothing. A null key is the same as a
// missing one.
TEST(UserModel, TokenArgumentWinsOverTheStoredKey) {
  struct Case {
    const char* record;
    std::optional<std::string> argument;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {R"({"token": "from-key"})", "from-argument", "from-argument"},
      {R"({"token": "from-key"})", std::nullopt, "from-key"},
      {R"({})", std::nullopt, std::nullopt},
      {R"({"token": null})", "from-argument", "from-argument"},
      // With an argument the key is not read at all.
      {R"({"token": 42})", "from-argument", "from-argument"},
  };
  for (const auto& c : cases) {
    // The record with the number 42 must decode without throwing here, because the argument is
    // used in its place.
    EXPECT_EQ(UserModel::fromJson(json::parse(c.record), c.argument).token(), c.expected) << c.record;
  }
}

// Each entry's badgeId may be a plain id or a whole badge object; in an object "id" wins over
// "_id". A missing or null unlockedAt becomes the current time, which the test can only check as a
// range.
TEST(UserModel, BadgesAcceptIdsAndPopulatedBadgesAndDefaultToTheDecodingTime) {
  DateTime before = IsoDateTime::now();
  UserModel user = UserModel::fromJson(R"({"badges": [
      {"badgeId": {"_id": "b7"}},
      {"badgeId": {"id": "b8", "_id": "ignored"}, "unlockedAt": "2024-05-01T10:00:00Z"},
      {"badgeId": "b9", "unlockedAt": null},
      {}
  ]})"_json);
  // Read after decoding, so that before <= default time <= after holds however long the decoding
  // took.
  DateTime after = IsoDateTime::now();
  ASSERT_EQ(user.badges().size(), 4u);
  EXPECT_EQ(user.badges()[0].badgeId(), "b7");
  EXPECT_GE(user.badges()[0].unlockedAt(), before);
  EXPECT_LE(user.badges()[0].unlockedAt(), after);
  EXPECT_EQ(user.badges()[1].badgeId(), "b8");
  // Formatting writes three fractional digits even when the source had none, hence .000Z for a
  // time given in whole seconds.
  EXPECT_EQ(IsoDateTime::format(user.badges()[1].unlockedAt()), "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(user.badges()[2].badgeId(), "b9");
  EXPECT_GE(user.badges()[2].unlockedAt(), before);
  // An empty entry is kept with an empty id rather than dropped, which is why the list above has
  // four badges and not three.
  EXPECT_EQ(user.badges()[3].badgeId(), "");
}

// An empty object still yields preferences, with the default flags, while null yields no
// preferences at all. Callers therefore have to tell "nothing set" from "not present".
TEST(UserModel, PreferencesDefaultEachMissingFlagToOn) {
  auto all = UserModel::fromJson(R"({"preferences": {}})"_json).preferences();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->fields(), UserPreferences::Fields{});
  auto some = UserModel::fromJson(R"({"preferences": {"showLikes": false}})"_json).preferences();
  ASSERT_TRUE(some);
  // Only showLikes was in the record, so the other two flags must come out as true and not be
  // pulled down with it.
  EXPECT_EQ(some->fields(),
            (UserPreferences::Fields{.showInLeaderboard = true, .showLikes = false, .receiveNotifications = true}));
  EXPECT_FALSE(UserModel::fromJson(R"({"preferences": null})"_json).preferences());
}

TEST(UserModel, AnErrorInTheEmbeddedConfigurationFailsTheUser) {
  // The text "true" is not converted to a flag, and the error inside the nested configuration is
  // not swallowed to give a user without one.
  EXPECT_THROW(UserModel::fromJson(R"({"_id": "u1", "config": {"enable_gifts": "true"}})"_json), ModelDecodeError);
  // 10.0 is a floating-point number to the JSON parser, so it is refused although its value is
  // whole.
  EXPECT_THROW(UserModel::fromJson(R"({"_id": "u1", "coins": 10.0})"_json), ModelDecodeError);
}

// Shared record for the storage, copy and printing tests. It holds two secrets at different
// depths, the user's token and the api_key inside "config", plus configuration keys that a stored
// copy must drop. The badge time has six fractional digits, so the round trip fails if writing
// loses precision that reading had kept.
UserModel fullUser() {
  return UserModel::fromJson(R"({
    "_id": "u1", "username": "ana", "email": "ana@acme.test", "firstName": "Ana", "lastName": "Lima",
    "fullName": "Ana Lima", "bio": "Safety lead", "profilePicture": "https://cdn.test/ana.png",
    "token": "bearer-secret", "role": "manager",
    "config": {"app_name": "Acme", "model": "b2b", "enable_shoppable_link": true, "enable_training_progress": true,
               "enable_gifts": false, "primary_color": "#123456", "allowed_tags": ["safety"],
               "works_council_mode_enabled": true, "api_key": "tenant-key", "data_residency_region": "eu-west"},
    "coins": 120, "totalXp": 3400, "monthlyXp": 560,
    "badges": [{"badgeId": "b1", "unlockedAt": "2024-05-01T10:00:00.123456Z"}],
    "followersCount": 7, "followingCount": 3, "company_id": "c1",
    "preferences": {"showInLeaderboard": false}, "department": "Ops", "region": "South",
    "preferredLanguage": "en"
  })"_json);
}

TEST(UserModel, StoredCopyHasNoTokenAndAReducedConfiguration) {
  UserModel user = fullUser();
  // ordered_json keeps insertion order, so the key list below checks the order of writing as well
  // as the set of keys. A new field in the writer has to be added there at the same position.
  nlohmann::ordered_json stored = user.toJson();

  std::vector<std::string> keys;
  for (const auto& item : stored.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "username",
                                            "email",
                                            "firstName",
                                            "lastName",
                                            "fullName",
                                            "bio",
                                            "profilePicture",
                                            "role",
                                            "config",
                                            "coins",
                                            "totalXp",
                                            "monthlyXp",
                                            "badges",
                                            "followersCount",
                                            "followingCount",
                                            "company_id",
                                            "preferences",
                                            "department",
                                            "region",
                                            "preferredLanguage"}));
  // Compared as text to show that exactly six configuration keys are written, in this order. The
  // other four from fullUser() must not appear.
  EXPECT_EQ(stored["config"].dump(),
            R"({"app_name":"Acme","model":"b2b","enable_shoppable_link":true,"enable_training_progress":true,)"
            R"("enable_gifts":false,"primary_color":"#123456"})");
  // Searching the whole text finds a secret at any depth, where a look at the top-level keys would
  // miss one nested in "config".
  EXPECT_EQ(stored.dump().find("bearer-secret"), std::string::npos);
  EXPECT_EQ(stored.dump().find("tenant-key"), std::string::npos);

  UserModel restored = UserModel::fromJson(stored);
  // The expectation starts from the original and takes away what storage is meant to lose: the
  // token, and the configuration keys outside the six. Everything else has to survive unchanged.
  UserModel::Fields expected = user.fields();
  expected.token.reset();
  expected.config = AppConfig::fromMap(R"({"app_name": "Acme", "model": "b2b", "enable_shoppable_link": true,
      "enable_training_progress": true, "enable_gifts": false, "primary_color": "#123456"})"_json);
  EXPECT_EQ(restored.fields(), expected);
  // The keys left out fall back to their defaults on reading: works council mode was true and is
  // now false, the one allowed tag is gone, and there is no API key.
  EXPECT_FALSE(restored.config()->worksCouncilModeEnabled());
  EXPECT_TRUE(restored.config()->allowedTags().empty());
  EXPECT_FALSE(restored.config()->apiKey());

  // Older stored copies still carry the token; it is read when none is given.
  json legacy = stored;
  legacy["token"] = "old-token";
  EXPECT_EQ(UserModel::fromJson(legacy).token(), "old-token");

  EXPECT_TRUE(UserModel::fromJson(R"({})"_json).toJson()["config"].is_null());
}

TEST(UserModel, CopyWithReplacesOnlyTheGivenFields) {
  UserModel user = fullUser();
  EXPECT_EQ(user.copyWith({}), user);
  // Zero is a given value, not a sign for "leave alone"; the original has 120 coins.
  EXPECT_EQ(user.copyWith({.coins = 0}).coins(), 0);
  // An empty optional means "not given", so copyWith cannot be used to clear a field.
  EXPECT_EQ(user.copyWith({.bio = std::nullopt}).bio(), "Safety lead");

  UserPreferences quiet({.showInLeaderboard = true, .showLikes = false, .receiveNotifications = false});
  // Designated initialisers must follow the declaration order of the struct's members, so keep
  // this order when adding a field.
  UserModel changed = user.copyWith({
      .bio = "New bio",
      .coins = 5,
      .firstName = "Ana B",
      .fullName = "Ana B Lima",
      .lastName = "B Lima",
      .preferences = quiet,
      .preferredLanguage = "fr",
      .profilePicture = "https://cdn.test/new.png",
      .username = "anab",
  });
  UserModel::Fields expected = user.fields();
  expected.bio = "New bio";
  expected.coins = 5;
  expected.firstName = "Ana B";
  expected.fullName = "Ana B Lima";
  expected.lastName = "B Lima";
  expected.preferences = quiet;
  expected.preferredLanguage = "fr";
  expected.profilePicture = "https://cdn.test/new.png";
  expected.username = "anab";
  EXPECT_EQ(changed.fields(), expected);
  // The token is not among the arguments, yet the copy must keep it, unlike the stored copy.
  EXPECT_EQ(changed.token(), "bearer-secret");
}

TEST(UserModel, DebugDescriptionNeverShowsTheTokenOrTenantKey) {
  std::ostringstream out;
  out << fullUser();
  // Finding the email shows that the record really was printed; without it, the two searches for
  // secrets would also pass on empty output.
  EXPECT_NE(out.str().find("ana@acme.test"), std::string::npos);
  // A token that is present is replaced by a marker rather than left out, so a log still shows
  // that the user had one.
  EXPECT_NE(out.str().find(R"("token":"<hidden>")"), std::string::npos);
  EXPECT_EQ(out.str().find("bearer-secret"), std::string::npos);
  EXPECT_EQ(out.str().find("tenant-key"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::app
