/*
 * Checks the small models that are read from JSON: badges, viewing status and reports, reminder
 * rules and sign-in or learning-record settings. The usual path is to decode a literal, read the
 * accessors, write the model with toJson() and decode that again to compare. Comparing dumped text
 * also fixes the key order and number format, which a comparison of models would miss. For
 * settings that hold secrets, the stream output is checked apart from the JSON.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/badge_model.h"
#include "app/core/models/lrs_config_model.h"
#include "app/core/models/model_decode_error.h"
#include "app/core/models/nudge_config_model.h"
#include "app/core/models/poa_checkpoint_schedule.h"
#include "app/core/models/poa_report_model.h"
#include "app/core/models/poa_status_model.h"
#include "app/core/models/sso_config_model.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;

// Goes through the model's stream operator, not toJson(), so a test can show that the two differ
// where a secret is involved.
template <typename Model>
std::string debugText(const Model& model) {
  std::ostringstream out;
  out << model;
  return out.str();
}

TEST(BadgeModel, ReadsUnderscoreIdAndRoundTripsTheUnlockTime) {
  BadgeModel locked = BadgeModel::fromJson(R"({"_id": "b1", "requirementValue": 5})"_json);
  EXPECT_EQ(locked.id(), "b1");
  EXPECT_EQ(locked.requirementValue(), 5);
  EXPECT_FALSE(locked.isUnlocked());
  EXPECT_FALSE(locked.unlockedAt());
  // With both keys present "id" wins here, whereas TrackModel gives precedence to "_id".
  EXPECT_EQ(BadgeModel::fromJson(R"({"id": "a", "_id": "b"})"_json).id(), "a");

  BadgeModel unlocked = BadgeModel::fromJson(R"({"id": "b2", "name": "Pioneiro", "description": "Primeiro vídeo",
      "icon": "star", "requirementType": "videos_watched", "requirementValue": 1, "isUnlocked": true,
      "unlockedAt": "2024-05-01T12:00:00+02:00"})"_json);
  // The unlock time is written in UTC, so 12:00 at +02:00 becomes 10:00:00.000Z. The keys are not
  // in alphabetical order, which a plain nlohmann::json object would impose, so toJson() has to
  // keep insertion order.
  EXPECT_EQ(unlocked.toJson().dump(), R"({"id":"b2","name":"Pioneiro","description":"Primeiro vídeo","icon":"star",)"
                                      R"("requirementType":"videos_watched","requirementValue":1,"isUnlocked":true,)"
                                      R"("unlockedAt":"2024-05-01T10:00:00.000Z"})");
  EXPECT_EQ(BadgeModel::fromJson(unlocked.toJson()), unlocked);

  // A try block is used instead of EXPECT_THROW because the error's kind is checked too. Without
  // the ADD_FAILURE line, a decode that throws nothing would pass unnoticed.
  try {
    BadgeModel::fromJson(R"({"unlockedAt": "2024-02-30T00:00:00Z"})"_json);
    ADD_FAILURE() << "accepted an impossible date";
  } catch (const ModelDecodeError& error) {
    EXPECT_EQ(error.kind(), ModelDecodeError::Kind::format);
  }
}

TEST(PoaStatusModel, ReadsRealPercentagesAndCheckpointsAndRoundTrips) {
  // The percentage arrives as the integer 80 but is held as a real number, so it is written back
  // as 80.0. The second checkpoint has no "answeredCorrectly" and must read as false, then appear
  // explicitly in the output.
  PoaStatusModel status = PoaStatusModel::fromJson(R"({"videoId": "v1", "userId": "u1", "certified": true,
      "watchedPercentage": 80, "totalWatchTimeSeconds": 300, "checkpointsPassed": [
        {"questionId": "q1", "answeredCorrectly": true, "timestamp": "2024-05-01T10:00:00.500Z"},
        {"questionId": "q2", "timestamp": "2024-05-01T10:04:00Z"}]})"_json);
  EXPECT_EQ(status.watchedPercentage(), 80.0);
  ASSERT_EQ(status.checkpointsPassed().size(), 2u);
  EXPECT_TRUE(status.checkpointsPassed()[0].answeredCorrectly());
  EXPECT_FALSE(status.checkpointsPassed()[1].answeredCorrectly());
  EXPECT_EQ(
      status.toJson().dump(),
      R"({"videoId":"v1","userId":"u1","certified":true,"watchedPercentage":80.0,"totalWatchTimeSeconds":300,)"
      R"("checkpointsPassed":[{"questionId":"q1","answeredCorrectly":true,"timestamp":"2024-05-01T10:00:00.500Z"},)"
      R"({"questionId":"q2","answeredCorrectly":false,"timestamp":"2024-05-01T10:04:00.000Z"}]})");
  EXPECT_EQ(PoaStatusModel::fromJson(status.toJson()), status);

  // A null list counts as an empty one instead of failing the decode.
  EXPECT_TRUE(PoaStatusModel::fromJson(R"({"checkpointsPassed": null})"_json).checkpointsPassed().empty());
}

TEST(PoaCheckpointModel, MissingTimestampIsTheDecodingTime) {
  // The default cannot be known in advance, so it is bracketed by two clock readings. The bounds
  // are inclusive because the readings may fall on the same tick.
  DateTime before = IsoDateTime::now();
  auto checkpoint = PoaCheckpointModel::fromJson(R"({"questionId": "q1"})"_json);
  DateTime after = IsoDateTime::now();
  EXPECT_GE(checkpoint.timestamp(), before);
  EXPECT_LE(checkpoint.timestamp(), after);
  // Holds only if the filled-in time is written out at full precision; otherwise the second decode
  // would yield another instant.
  EXPECT_EQ(PoaCheckpointModel::fromJson(checkpoint.toJson()), checkpoint);
}

TEST(PoaCheckpointSchedule, StartsUnmarkedAndChangesInPlace) {
  // A checkpoint may have no question, in which case just its time is given.
  PoaCheckpointSchedule presence(240.0, std::nullopt);
  EXPECT_FALSE(presence.triggered);
  EXPECT_FALSE(presence.passed);
  PoaCheckpointSchedule question(
      480.5, R"({"text": "Qual EPI?", "options": ["Luva", "Capacete", "Bota"], "correctIndex": 1})"_json);
  question.triggered = true;
  question.passed = true;
  EXPECT_EQ((*question.question)["correctIndex"], 1);
  // A new schedule starts with both marks false, so they are cleared before comparing with one.
  question.triggered = question.passed = false;
  EXPECT_EQ(question, PoaCheckpointSchedule(480.5, question.question));
}

TEST(PoaReportModel, LearnerComesFromTheUserObject) {
  // A null user does not fail the row: the name falls back to a fixed label, the email to an empty
  // string and the department to no value.
  auto anonymous = PoaReportModel::fromJson(R"({"videoTitle": "NR-10", "certified": true, "user": null})"_json);
  EXPECT_EQ(anonymous.username(), "Colaborador");
  EXPECT_EQ(anonymous.email(), "");
  EXPECT_FALSE(anonymous.department());

  auto row = PoaReportModel::fromJson(R"({"_id": "r1", "videoId": "v1", "videoTitle": "NR-10", "certified": true,
      "certifiedAt": "2024-05-01T10:00:00Z", "watchedPercentage": 97.5, "totalWatchTimeSeconds": 610,
      "user": {"username": "ana", "email": "ana@acme.test", "department": "Ops", "region": "South"}})"_json);
  EXPECT_EQ(row.username(), "ana");
  EXPECT_EQ(row.email(), "ana@acme.test");
  EXPECT_EQ(row.department(), "Ops");
  EXPECT_EQ(row.watchedPercentage(), 97.5);
  EXPECT_EQ(row.totalWatchTimeSeconds(), 610);
  ASSERT_TRUE(row.certifiedAt());
  EXPECT_EQ(IsoDateTime::format(*row.certifiedAt()), "2024-05-01T10:00:00.000Z");

  // A number where text is expected is refused, not converted to "7".
  EXPECT_THROW(PoaReportModel::fromJson(R"({"videoId": 7})"_json), ModelDecodeError);
}

TEST(NudgeConfigModel, DefaultsAndAnEmptyIntervalListStaysEmpty) {
  auto defaults = NudgeConfigModel::fromJson(json::object());
  // These intervals apply when the key is missing. An explicit empty list is kept as it is, so
  // having no reminders can be told apart from having no setting.
  EXPECT_EQ(defaults.reminderIntervals(), (std::vector<std::int64_t>{3, 1}));
  EXPECT_TRUE(defaults.escalateToManagerOnOverdue());
  EXPECT_TRUE(NudgeConfigModel::fromJson(R"({"reminderIntervals": []})"_json).reminderIntervals().empty());

  auto rules = NudgeConfigModel::fromJson(R"({"company_id": "c1", "enableWhatsAppReminders": true,
      "reminderIntervals": [7, 3, 1], "escalateToManagerOnOverdue": false})"_json);
  EXPECT_EQ(rules.toJson().dump(), R"({"company_id":"c1","enableWhatsAppReminders":true,"reminderIntervals":[7,3,1],)"
                                   R"("escalateToManagerOnOverdue":false})");
  EXPECT_EQ(NudgeConfigModel::fromJson(rules.toJson()), rules);
  // A fractional interval is an error; it is not cut down to 2.
  EXPECT_THROW(NudgeConfigModel::fromJson(R"({"reminderIntervals": [2.5]})"_json), ModelDecodeError);
}

TEST(SsoConfigModel, MissingSettingsReadAsEmptyAndAreWrittenBackNested) {
  // Neither a missing "ssoConfig" object nor a null token is an error. Writing the model still
  // produces the whole nested object with its defaults, and the absent token as null.
  auto empty = SsoConfigModel::fromJson(R"({"scimToken": null})"_json);
  EXPECT_FALSE(empty.enabled());
  EXPECT_EQ(empty.providerType(), "saml2");
  EXPECT_FALSE(empty.scimToken());
  EXPECT_EQ(empty.toJson().dump(),
            R"({"ssoConfig":{"enabled":false,"providerType":"saml2","entryPoint":"","issuer":"","cert":""},)"
            R"("scimToken":null})");

  auto sso = SsoConfigModel::fromJson(R"({"ssoConfig": {"enabled": true, "providerType": "oidc",
      "entryPoint": "https://idp.test/login", "issuer": "acme", "cert": "MIIB"}, "scimToken": "scim-s3cret"})"_json);
  EXPECT_EQ(SsoConfigModel::fromJson(sso.toJson()), sso);

  // The console rebuilds the settings field by field after a new token.
  SsoConfigModel::Fields changed = sso.fields();
  // The fields were copied, so this leaves sso with its first token, which the debug check below
  // searches for.
  changed.scimToken = "scim-n3w";
  EXPECT_EQ(SsoConfigModel(changed).scimToken(), "scim-n3w");
  EXPECT_EQ(SsoConfigModel(changed).issuer(), "acme");

  std::string text = debugText(sso);
  // Finding the entry point shows that the output holds the real settings, so the missing token is
  // not just the result of empty text.
  EXPECT_NE(text.find("https://idp.test/login"), std::string::npos);
  EXPECT_EQ(text.find("scim-s3cret"), std::string::npos);
  EXPECT_NE(text.find(R"("scimToken":"<hidden>")"), std::string::npos);
}

TEST(LrsConfigModel, WritesTheFourKeysInOrderButDebugOutputHidesThePassword) {
  // The input keys are in a different order from the expected output, so the order must come from
  // toJson() itself. The password appears there in full, because decoding the result has to give
  // an equal model.
  auto lrs = LrsConfigModel::fromJson(R"({"isEnabled": true, "authPassword": "lrs-pa55",
      "authUsername": "acme", "lrsEndpoint": "https://lrs.test/xapi"})"_json);
  EXPECT_EQ(lrs.toJson().dump(),
            R"({"lrsEndpoint":"https://lrs.test/xapi","authUsername":"acme","authPassword":"lrs-pa55",)"
            R"("isEnabled":true})");
  EXPECT_EQ(LrsConfigModel::fromJson(lrs.toJson()), lrs);

  std::string text = debugText(lrs);
  EXPECT_NE(text.find("acme"), std::string::npos);
  EXPECT_EQ(text.find("lrs-pa55"), std::string::npos);
  EXPECT_NE(text.find(R"("authPassword":"<hidden>")"), std::string::npos);
  // An empty password is printed as empty, not as the placeholder, so the output still tells
  // whether one is set.
  EXPECT_NE(debugText(LrsConfigModel({})).find(R"("authPassword":"")"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::app
