/*
 * Runs the model readers through shared decoding rules, driven by tables instead of one test per
 * model. A field entry supplies a model name, a key path and a kind: the name selects a reader,
 * the kind selects good and bad values, and a helper builds a record holding only that path. The
 * reader must then either return normally or throw a ModelDecodeError that names the path.
 * Separate tests pin exact messages, integer and UTF-8 limits, and what empty records decode to. A
 * new field is covered only after it gets an entry here, and a new model also needs a reader
 * entry.
 */
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/app_config.h"
#include "app/core/models/badge_model.h"
#include "app/core/models/json_reader.h"
#include "app/core/models/lrs_config_model.h"
#include "app/core/models/manager_signoff_model.h"
#include "app/core/models/nudge_config_model.h"
#include "app/core/models/poa_checkpoint_model.h"
#include "app/core/models/poa_report_model.h"
#include "app/core/models/poa_status_model.h"
#include "app/core/models/sso_config_model.h"
#include "app/core/models/track_model.h"
#include "app/core/models/track_progress_model.h"
#include "app/core/models/track_video_model.h"
#include "app/core/models/user_badge.h"
#include "app/core/models/user_model.h"
#include "app/core/models/user_preferences.h"
#include "app/core/models/video_model.h"
#include "app/core/models/video_translation.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;

using Decoder = std::function<void(const json&)>;

// Maps a model name to a call of its reader. The decoded object is thrown away, so callers learn
// only whether the reader threw. The names must match those used in the field and message tables
// exactly, because lookups go through at(), which throws std::out_of_range for an unknown name.
const std::map<std::string, Decoder>& decoders() {
  static const std::map<std::string, Decoder> all = {
      {"AppConfig", [](const json& j) { AppConfig::fromMap(j); }},
      {"UserModel", [](const json& j) { UserModel::fromJson(j); }},
      {"UserPreferences", [](const json& j) { UserPreferences::fromJson(j); }},
      {"UserBadge", [](const json& j) { UserBadge::fromJson(j); }},
      {"VideoModel", [](const json& j) { VideoModel::fromJson(j); }},
      {"VideoTranslation", [](const json& j) { VideoTranslation::fromJson(j); }},
      {"TrackModel", [](const json& j) { TrackModel::fromJson(j); }},
      {"TrackVideoModel", [](const json& j) { TrackVideoModel::fromJson(j); }},
      {"TrackProgressModel", [](const json& j) { TrackProgressModel::fromJson(j); }},
      {"ManagerSignoffModel", [](const json& j) { ManagerSignoffModel::fromJson(j); }},
      {"BadgeModel", [](const json& j) { BadgeModel::fromJson(j); }},
      {"PoaStatusModel", [](const json& j) { PoaStatusModel::fromJson(j); }},
      {"PoaCheckpointModel", [](const json& j) { PoaCheckpointModel::fromJson(j); }},
      {"PoaReportModel", [](const json& j) { PoaReportModel::fromJson(j); }},
      {"NudgeConfigModel", [](const json& j) { NudgeConfigModel::fromJson(j); }},
      {"SsoConfigModel", [](const json& j) { SsoConfigModel::fromJson(j); }},
      {"LrsConfigModel", [](const json& j) { LrsConfigModel::fromJson(j); }},
  };
  return all;
}

// Groups fields that share the same accepted and rejected values. A new kind needs an entry in
// kindValues() as well, or the at() lookup in the field test throws.
enum class Kind { text, integer, real, flag, textList, integerList, anyList, objectList, object, date, textOrObject };

// Both lists hold the value for a single field and not whole records; recordWith() wraps each one
// at the field's path before it is decoded.
struct KindValues {
  std::vector<json> good;
  std::vector<json> bad;
};

// Values every field of a kind must accept (null always means "default") and
// values that must fail the whole record.
const std::map<Kind, KindValues>& kindValues() {
  // Numbers are judged by how JSON stores them and not by their worth: 5.0 and 1e3 are floating
  // point and fail as integers, while a plain 5 is accepted as a real. Flags take neither 1 nor
  // "true". An empty string is fine as text but not as a date, and "2024-13-01" fails because
  // there is no month 13. A list is rejected for one wrong element, so ["a",2] fails as a text
  // list.
  static const std::map<Kind, KindValues> all = {
      {Kind::text, {{"x", "", nullptr}, {5, true, json::array(), json::object()}}},
      {Kind::integer, {{5, -5, 0, nullptr}, {5.0, 1e3, -2.5, "5", true, json::array()}}},
      {Kind::real, {{5, 2.5, -1e3, nullptr}, {"2.5", true, json::object()}}},
      {Kind::flag, {{true, false, nullptr}, {"true", 1, 0, "false"}}},
      {Kind::textList, {{json::array(), R"(["a","b"])"_json, nullptr}, {"a", R"(["a",2])"_json, R"([null])"_json}}},
      {Kind::integerList, {{json::array(), R"([2,3])"_json, nullptr}, {3, R"([2.5])"_json, R"(["2"])"_json}}},
      {Kind::anyList, {{json::array(), R"([12,"u",{"a":1}])"_json, nullptr}, {"a", json::object()}}},
      {Kind::objectList, {{json::array(), R"([{}])"_json, nullptr}, {"a", json::object(), R"([5])"_json}}},
      {Kind::object, {{json::object(), nullptr}, {"x", 5, json::array()}}},
      {Kind::date, {{"2024-05-01T10:00:00Z", "2024-05-01", nullptr}, {5, true, "2024-13-01", "yesterday", ""}}},
      {Kind::textOrObject, {{"x", json::object(), nullptr}, {5, true, json::array()}}},
  };
  return all;
}

// One row of the field table. The pointers refer to string literals, which live for the whole
// program, so rows can be copied freely.
struct Field {
  const char* model;
  const char* path;  // "a.b" nests objects
  Kind kind;
};

// Every field each model reads, the keys read only to check their type
// included. Alternative keys are listed on their own: alone in the record,
// they are read.
const std::vector<Field>& allFields() {
  // The kind decides how strict the check is, so it has to follow the reader and not the name.
  // VideoModel's dueDate and TrackProgressModel's startedAt are listed as text and must accept
  // "x", whereas BadgeModel's unlockedAt is a date and must reject "yesterday". Dotted rows such
  // as "config.enable_gifts" check that a fault inside a nested record fails the outer one too,
  // with the outer key at the front of the reported path.
  static const std::vector<Field> all = {
      {"AppConfig", "app_name", Kind::text},
      {"AppConfig", "model", Kind::text},
      {"AppConfig", "enable_shoppable_link", Kind::flag},
      {"AppConfig", "enable_training_progress", Kind::flag},
      {"AppConfig", "enable_gifts", Kind::flag},
      {"AppConfig", "primary_color", Kind::text},
      {"AppConfig", "allowed_tags", Kind::textList},
      {"AppConfig", "enabled_reward_categories", Kind::textList},
      {"AppConfig", "works_council_mode_enabled", Kind::flag},
      {"AppConfig", "worksCouncilModeEnabled", Kind::flag},
      {"AppConfig", "data_residency_region", Kind::text},
      {"AppConfig", "dataResidencyRegion", Kind::text},
      {"AppConfig", "api_key", Kind::text},
      {"AppConfig", "apiKey", Kind::text},
      {"AppConfig", "logo_light", Kind::text},
      {"AppConfig", "logoLight", Kind::text},
      {"AppConfig", "logo_dark", Kind::text},
      {"AppConfig", "logoDark", Kind::text},
      {"AppConfig", "usage_limits", Kind::object},
      {"AppConfig", "usageLimits", Kind::object},

      {"UserModel", "id", Kind::text},
      {"UserModel", "_id", Kind::text},
      {"UserModel", "username", Kind::text},
      {"UserModel", "email", Kind::text},
      {"UserModel", "firstName", Kind::text},
      {"UserModel", "lastName", Kind::text},
      {"UserModel", "fullName", Kind::text},
      {"UserModel", "bio", Kind::text},
      {"UserModel", "profilePicture", Kind::text},
      {"UserModel", "token", Kind::text},
      {"UserModel", "role", Kind::text},
      {"UserModel", "config", Kind::object},
      {"UserModel", "config.enable_gifts", Kind::flag},
      {"UserModel", "coins", Kind::integer},
      {"UserModel", "totalXp", Kind::integer},
      {"UserModel", "monthlyXp", Kind::integer},
      {"UserModel", "badges", Kind::objectList},
      {"UserModel", "followersCount", Kind::integer},
      {"UserModel", "followingCount", Kind::integer},
      {"UserModel", "company_id", Kind::text},
      {"UserModel", "preferences", Kind::object},
      {"UserModel", "preferences.showLikes", Kind::flag},
      {"UserModel", "department", Kind::text},
      {"UserModel", "region", Kind::text},
      {"UserModel", "preferredLanguage", Kind::text},

      {"UserPreferences", "showInLeaderboard", Kind::flag},
      {"UserPreferences", "showLikes", Kind::flag},
      {"UserPreferences", "receiveNotifications", Kind::flag},

      {"UserBadge", "badgeId", Kind::textOrObject},
      {"UserBadge", "badgeId.id", Kind::text},
      {"UserBadge", "badgeId._id", Kind::text},
      {"UserBadge", "unlockedAt", Kind::date},

      {"VideoModel", "public_id", Kind::text},
      {"VideoModel", "id", Kind::text},
      {"VideoModel", "url", Kind::text},
      {"VideoModel", "thumbnailUrl", Kind::text},
      {"VideoModel", "titulo", Kind::text},
      {"VideoModel", "title", Kind::text},
      {"VideoModel", "likes", Kind::integer},
      {"VideoModel", "isLiked", Kind::flag},
      {"VideoModel", "commentsCount", Kind::integer},
      {"VideoModel", "tags", Kind::textList},
      {"VideoModel", "userId", Kind::text},
      {"VideoModel", "creatorId", Kind::text},
      {"VideoModel", "creator", Kind::object},
      {"VideoModel", "creator.username", Kind::text},
      {"VideoModel", "creatorName", Kind::text},
      {"VideoModel", "shoppableLink", Kind::text},
      {"VideoModel", "dynamicProduct", Kind::object},
      {"VideoModel", "allowComments", Kind::flag},
      {"VideoModel", "isVisible", Kind::flag},
      {"VideoModel", "isLocked", Kind::flag},
      {"VideoModel", "hasQuiz", Kind::flag},
      {"VideoModel", "dueDate", Kind::text},
      {"VideoModel", "views", Kind::integer},
      {"VideoModel", "translations", Kind::objectList},
      {"VideoModel", "descriptiveSubtitlesUrl", Kind::text},
      {"VideoModel", "audioDescriptionUrl", Kind::text},
      {"VideoModel", "requiresPoa", Kind::flag},
      {"VideoModel", "poaIntervalSeconds", Kind::integer},
      {"VideoModel", "isAiGenerated", Kind::flag},
      {"VideoModel", "isSyntheticAudio", Kind::flag},

      {"VideoTranslation", "lang", Kind::text},
      {"VideoTranslation", "transcript", Kind::text},
      {"VideoTranslation", "subtitlesUrl", Kind::text},
      {"VideoTranslation", "subtitleUrl", Kind::text},
      {"VideoTranslation", "audioUrl", Kind::text},

      {"TrackModel", "_id", Kind::text},
      {"TrackModel", "id", Kind::text},
      {"TrackModel", "title", Kind::text},
      {"TrackModel", "description", Kind::text},
      {"TrackModel", "thumbnail", Kind::text},
      {"TrackModel", "videos", Kind::objectList},
      {"TrackModel", "targetedDepartments", Kind::textList},
      {"TrackModel", "targetedUsers", Kind::anyList},
      {"TrackModel", "deadlineDays", Kind::integer},
      {"TrackModel", "rewardCoinsBonus", Kind::integer},
      {"TrackModel", "isActive", Kind::flag},
      {"TrackModel", "requiresManagerSignoff", Kind::flag},
      {"TrackModel", "progress", Kind::object},
      {"TrackModel", "progress.managerSignoff.approved", Kind::flag},
      {"TrackModel", "enrolledCount", Kind::integer},
      {"TrackModel", "complianceRate", Kind::real},
      {"TrackModel", "company_id", Kind::text},
      {"TrackModel", "companyId", Kind::text},
      {"TrackModel", "completedCount", Kind::integer},

      {"TrackVideoModel", "order", Kind::integer},
      {"TrackVideoModel", "isCompleted", Kind::flag},
      {"TrackVideoModel", "isLocked", Kind::flag},
      {"TrackVideoModel", "videoId.likes", Kind::integer},
      {"TrackVideoModel", "views", Kind::integer},

      {"TrackProgressModel", "completedVideos", Kind::textList},
      {"TrackProgressModel", "progressRate", Kind::real},
      {"TrackProgressModel", "isFullyCompleted", Kind::flag},
      {"TrackProgressModel", "startedAt", Kind::text},
      {"TrackProgressModel", "completedAt", Kind::text},
      {"TrackProgressModel", "managerSignoff", Kind::object},

      {"ManagerSignoffModel", "approved", Kind::flag},
      {"ManagerSignoffModel", "notes", Kind::text},
      {"ManagerSignoffModel", "pendingSignoff", Kind::flag},

      {"BadgeModel", "id", Kind::text},
      {"BadgeModel", "_id", Kind::text},
      {"BadgeModel", "name", Kind::text},
      {"BadgeModel", "description", Kind::text},
      {"BadgeModel", "icon", Kind::text},
      {"BadgeModel", "requirementType", Kind::text},
      {"BadgeModel", "requirementValue", Kind::integer},
      {"BadgeModel", "isUnlocked", Kind::flag},
      {"BadgeModel", "unlockedAt", Kind::date},

      {"PoaStatusModel", "videoId", Kind::text},
      {"PoaStatusModel", "userId", Kind::text},
      {"PoaStatusModel", "certified", Kind::flag},
      {"PoaStatusModel", "watchedPercentage", Kind::real},
      {"PoaStatusModel", "totalWatchTimeSeconds", Kind::integer},
      {"PoaStatusModel", "checkpointsPassed", Kind::objectList},

      {"PoaCheckpointModel", "questionId", Kind::text},
      {"PoaCheckpointModel", "answeredCorrectly", Kind::flag},
      {"PoaCheckpointModel", "timestamp", Kind::date},

      {"PoaReportModel", "videoTitle", Kind::text},
      {"PoaReportModel", "certified", Kind::flag},
      {"PoaReportModel", "certifiedAt", Kind::date},
      {"PoaReportModel", "watchedPercentage", Kind::real},
      {"PoaReportModel", "totalWatchTimeSeconds", Kind::integer},
      {"PoaReportModel", "user", Kind::object},
      {"PoaReportModel", "user.username", Kind::text},
      {"PoaReportModel", "user.email", Kind::text},
      {"PoaReportModel", "user.department", Kind::text},
      {"PoaReportModel", "user.region", Kind::text},
      {"PoaReportModel", "_id", Kind::text},
      {"PoaReportModel", "videoId", Kind::text},

      {"NudgeConfigModel", "company_id", Kind::text},
      {"NudgeConfigModel", "enableWhatsAppReminders", Kind::flag},
      {"NudgeConfigModel", "reminderIntervals", Kind::integerList},
      {"NudgeConfigModel", "escalateToManagerOnOverdue", Kind::flag},

      {"SsoConfigModel", "ssoConfig", Kind::object},
      {"SsoConfigModel", "ssoConfig.enabled", Kind::flag},
      {"SsoConfigModel", "ssoConfig.providerType", Kind::text},
      {"SsoConfigModel", "ssoConfig.entryPoint", Kind::text},
      {"SsoConfigModel", "ssoConfig.issuer", Kind::text},
      {"SsoConfigModel", "ssoConfig.cert", Kind::text},
      {"SsoConfigModel", "scimToken", Kind::text},

      {"LrsConfigModel", "lrsEndpoint", Kind::text},
      {"LrsConfigModel", "authUsername", Kind::text},
      {"LrsConfigModel", "authPassword", Kind::text},
      {"LrsConfigModel", "isEnabled", Kind::flag},
  };
  return all;
}

// Builds the smallest record that holds the value at a dotted path. For
// "progress.managerSignoff.approved" and true the result is
// {"progress":{"managerSignoff":{"approved":true}}}. A path without a dot skips the loop and
// becomes a single top-level key. Keys that contain a dot themselves cannot be expressed.
json recordWith(const std::string& path, const json& value) {
  json record = json::object();
  // Points at the object that the next key goes into. It stays valid while walking down, because
  // later steps insert only inside the node it points to and never add a sibling beside it.
  json* at = &record;
  std::size_t start = 0;
  for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    // Indexing with an absent key inserts null, and indexing that null on the next step turns it
    // into an object, so the intermediate levels need no explicit creation.
    at = &(*at)[path.substr(start, dot - start)];
    start = dot + 1;
  }
  (*at)[path.substr(start)] = value;
  return record;
}

// Each record carries exactly one path, so nothing else in it can cause or hide a failure, and an
// alternative key is read because its preferred spelling is absent.
TEST(ModelDecodingRules, EveryFieldAcceptsItsTypeAndNullAndRejectsOthersForTheWholeRecord) {
  for (const auto& field : allFields()) {
    // The maps are const, so at() is needed here; a typing error in a model name ends the test
    // with an exception instead of passing unnoticed.
    const Decoder& decode = decoders().at(field.model);
    const KindValues& values = kindValues().at(field.kind);
    for (const auto& good : values.good) {
      json record = recordWith(field.path, good);
      // The record is added to the message because one assertion serves the whole table, and
      // without it a failure would not tell which field or value was refused.
      EXPECT_NO_THROW(decode(record)) << field.model << " " << record.dump();
    }
    for (const auto& bad : values.bad) {
      json record = recordWith(field.path, bad);
      // A hand-written try block is used because the exception has to be inspected after it is
      // caught. The path is tested as a prefix: the bad list ["a",2] is reported at
      // "allowed_tags[1]", which begins with "allowed_tags". An exception of another type is not
      // caught here and fails the test.
      try {
        decode(record);
        // Reached only when the reader returned. ADD_FAILURE records the problem without ending
        // the test, so the remaining values are still tried.
        ADD_FAILURE() << field.model << " accepted " << record.dump();
      } catch (const ModelDecodeError& error) {
        // The error names the failing key (nested records name the path).
        EXPECT_EQ(error.path().rfind(field.path, 0), 0u)
            << field.model << " " << record.dump() << " -> " << error.what();
      }
    }
  }
}

TEST(ModelDecodingRules, EveryReaderRejectsARecordThatIsNotAnObject) {
  for (const auto& [name, decode] : decoders()) {
    // The first value, json(), is null. As a field null means the default, but as the record
    // itself it must be refused like an array, a text or a number.
    for (const json& notAnObject : {json(), json::array(), json("x"), json(3)}) {
      EXPECT_THROW(decode(notAnObject), ModelDecodeError) << name << " " << notAnObject.dump();
    }
  }
}

// The full message is pinned, so rewording an error in the readers means changing this table too.
// The rejected password 987654321 is the clearest case: the message gives the key and the expected
// type, and the number appears nowhere.
TEST(ModelDecodingRules, ErrorsNameThePathAndTheExpectedTypeButNeverTheValue) {
  struct Case {
    const char* model;
    const char* record;
    const char* message;
  };
  // Indexes in paths count from zero and skip valid elements: with {"badgeId": "a"} first, the bad
  // date in the second badge is reported at badges[1]. A value of the wrong JSON type says "wrong
  // type", while a string that cannot be read as a date says "bad format". A fault in the record
  // itself has no key to name, so the message says "the record" without quotes.
  const std::vector<Case> cases = {
      {"UserModel", R"({"coins": 10.0})", R"(wrong type at "coins": expected an integer)"},
      {"UserModel", R"({"badges": [{"badgeId": "a"}, {"unlockedAt": "31/12/2024"}]})",
       R"(bad format at "badges[1].unlockedAt": expected an ISO 8601 date and time)"},
      {"UserModel", R"({"badges": [{}, 5]})", R"(wrong type at "badges[1]": expected an object)"},
      {"UserModel", R"({"config": {"allowed_tags": ["a", 2]}})",
       R"(wrong type at "config.allowed_tags[1]": expected a text)"},
      {"TrackModel", R"({"videos": [{"videoId": {"likes": 1.5}}]})",
       R"(wrong type at "videos[0].videoId.likes": expected an integer)"},
      {"TrackModel", R"({"progress": {"managerSignoff": {"approved": "yes"}}})",
       R"(wrong type at "progress.managerSignoff.approved": expected true or false)"},
      {"SsoConfigModel", R"({"ssoConfig": {"enabled": 1}})",
       R"(wrong type at "ssoConfig.enabled": expected true or false)"},
      {"SsoConfigModel", R"({"ssoConfig": "on"})", R"(wrong type at "ssoConfig": expected an object)"},
      {"NudgeConfigModel", R"({"reminderIntervals": [3, 2.5]})",
       R"(wrong type at "reminderIntervals[1]": expected an integer)"},
      {"VideoModel", R"([])", R"(wrong type at the record: expected an object)"},
      {"LrsConfigModel", R"({"authPassword": 987654321})", R"(wrong type at "authPassword": expected a text)"},
  };
  for (const auto& c : cases) {
    try {
      // The text is parsed first, and a syntax error in a table row would throw the JSON library's
      // own exception, which the handler below does not catch. Such a typing error therefore fails
      // the test and cannot pass for a decoding error.
      decoders().at(c.model)(json::parse(c.record));
      ADD_FAILURE() << c.model << " accepted " << c.record;
    } catch (const ModelDecodeError& error) {
      // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* values would compare
      // addresses.
      EXPECT_STREQ(error.what(), c.message) << c.record;
    }
  }
}

TEST(ModelDecodingRules, IntegersOutside64BitsAndInvalidUtf8AreRejected) {
  // This is the largest signed 64-bit value, so together with the next two lines it tests both
  // ends of the range and the first value beyond it.
  EXPECT_NO_THROW(UserModel::fromJson(R"({"coins": 9223372036854775807})"_json));
  EXPECT_EQ(UserModel::fromJson(R"({"coins": -9223372036854775808})"_json).coins(), INT64_MIN);
  // One above the maximum still fits an unsigned 64-bit number, and the JSON library stores it as
  // one and calls it an integer. A type check alone would let it through, so the reader has to
  // check the range as well, or the value would wrap to a negative count.
  EXPECT_THROW(UserModel::fromJson(R"({"coins": 9223372036854775808})"_json), ModelDecodeError);

  // The JSON parser never yields broken UTF-8, but records built in code can;
  // a stored copy must never hold text that cannot be written out again.
  for (const char* broken : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    // Each string breaks UTF-8 in its own way: a byte that never occurs in it, a two-byte sequence
    // cut short, an overlong encoding, a surrogate half, and a code point above U+10FFFF. A check
    // that only looked at lead and continuation bytes would miss the last three.
    json record = {{"username", broken}};
    try {
      UserModel::fromJson(record);
      // The record is not printed here, because dump() itself throws on invalid UTF-8 with its
      // default settings.
      ADD_FAILURE() << "accepted broken UTF-8";
    } catch (const ModelDecodeError& error) {
      // The value has the right JSON type, a string, and only its content is bad, so the error
      // counts as a format error and not a type error.
      EXPECT_EQ(error.kind(), ModelDecodeError::Kind::format);
      EXPECT_EQ(error.path(), "username");
    }
  }
  // Guards against a check that is too strict: the text mixes characters of one, two, three and
  // four bytes and must come back unchanged.
  EXPECT_EQ(UserModel::fromJson(json{{"username", "João ✓ 🎬"}}).username(), "João ✓ 🎬");
}

// What an empty record decodes to, through each writer (keys in their order).
TEST(ModelDecodingRules, EmptyRecordsDecodeToTheDefaults) {
  struct Case {
    const char* model;
    // The ordered JSON type keeps keys in the order they were written, which the plain type would
    // sort by name, so the order produced by each writer can be compared.
    std::function<nlohmann::ordered_json()> decodeEmpty;
    const char* expected;
  };
  // The lambdas below capture this by reference, so it has to be declared before the table and
  // outlive the loop that calls them.
  const json empty = json::object();
  // Several defaults are not zero or empty and are easy to lose in a change: role "user", language
  // "pt", title "Sem título", 240 for poaIntervalSeconds, intervals [3,1] and provider "saml2". A
  // missing config or preferences object stays null in the user record, while a missing ssoConfig
  // is written out as a full object of defaults.
  const std::vector<Case> cases = {
      {"UserModel", [&] { return UserModel::fromJson(empty).toJson(); },
       R"({"id":"","username":"","email":"","firstName":null,"lastName":null,"fullName":null,"bio":null,
           "profilePicture":null,"role":"user","config":null,"coins":0,"totalXp":0,"monthlyXp":0,"badges":[],
           "followersCount":0,"followingCount":0,"company_id":null,"preferences":null,"department":null,
           "region":null,"preferredLanguage":"pt"})"},
      {"UserPreferences", [&] { return UserPreferences::fromJson(empty).toJson(); },
       R"({"showInLeaderboard":true,"showLikes":true,"receiveNotifications":true})"},
      {"VideoModel", [&] { return VideoModel::fromJson(empty).toJson(); },
       R"({"public_id":"","url":"","thumbnailUrl":null,"titulo":"Sem título","likes":0,"isLiked":false,
           "commentsCount":0,"tags":[],"userId":null,"creatorName":null,"shoppableLink":null,"dynamicProduct":null,
           "allowComments":true,"isVisible":true,"isLocked":false,"hasQuiz":false,"dueDate":null,"views":0,
           "translations":[],"descriptiveSubtitlesUrl":null,"audioDescriptionUrl":null,"requiresPoa":false,
           "poaIntervalSeconds":240,"isAiGenerated":false,"isSyntheticAudio":false})"},
      {"VideoTranslation", [&] { return VideoTranslation::fromJson(empty).toJson(); },
       R"({"lang":"","transcript":"","subtitlesUrl":"","audioUrl":""})"},
      {"BadgeModel", [&] { return BadgeModel::fromJson(empty).toJson(); },
       R"({"id":"","name":"","description":"","icon":"","requirementType":"","requirementValue":0,
           "isUnlocked":false,"unlockedAt":null})"},
      {"PoaStatusModel", [&] { return PoaStatusModel::fromJson(empty).toJson(); },
       R"({"videoId":"","userId":"","certified":false,"watchedPercentage":0.0,"totalWatchTimeSeconds":0,
           "checkpointsPassed":[]})"},
      {"NudgeConfigModel", [&] { return NudgeConfigModel::fromJson(empty).toJson(); },
       R"({"company_id":"","enableWhatsAppReminders":false,"reminderIntervals":[3,1],
           "escalateToManagerOnOverdue":true})"},
      {"SsoConfigModel", [&] { return SsoConfigModel::fromJson(empty).toJson(); },
       R"({"ssoConfig":{"enabled":false,"providerType":"saml2","entryPoint":"","issuer":"","cert":""},
           "scimToken":null})"},
      {"LrsConfigModel", [&] { return LrsConfigModel::fromJson(empty).toJson(); },
       R"({"lrsEndpoint":"","authUsername":"","authPassword":"","isEnabled":false})"},
  };
  for (const auto& c : cases) {
    // Parsing and dumping the expected text removes its line breaks and spaces but keeps its key
    // order. Comparing the dumped strings is also stricter than comparing JSON values: 0.0 and 0
    // are equal as numbers but differ as text, so watchedPercentage must be written as a real and
    // totalWatchTimeSeconds as an integer.
    EXPECT_EQ(c.decodeEmpty().dump(), nlohmann::ordered_json::parse(c.expected).dump()) << c.model;
  }

  // This report and the two models after it are compared through their fields instead of written
  // JSON. A default-constructed Fields is the reference, so the readers and the struct
  // initialisers have to agree.
  auto report = PoaReportModel::fromJson(empty);
  EXPECT_EQ(report.fields(), PoaReportModel::Fields{});
  // The literal is checked separately because the comparison above would still pass if the reader
  // and the struct changed their default together.
  EXPECT_EQ(report.username(), "Colaborador");
  auto signoff = ManagerSignoffModel::fromJson(empty);
  EXPECT_EQ(signoff.fields(), ManagerSignoffModel::Fields{});
  EXPECT_FALSE(signoff.approvedBy().has_value());
  EXPECT_EQ(TrackProgressModel::fromJson(empty).fields(), TrackProgressModel::Fields{});
}

}  // namespace
}  // namespace quorlen::app
