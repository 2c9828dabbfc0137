/*
 * Checks how a learning track is decoded from JSON, including its target lists, its videos, the
 * learner's progress and the manager's sign-off. Some fields accept several JSON types and turn
 * them into text, while others throw ModelDecodeError on the wrong type, and the tests fix which
 * is which. Nested values are decoded along with the track, so an error deep inside makes the
 * whole decode fail.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/manager_signoff_model.h"
#include "app/core/models/model_decode_error.h"
#include "app/core/models/track_model.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;
using Strings = std::vector<std::string>;

TEST(TrackModel, MinimalTrackTakesTheDefaultsAndPrefersUnderscoreId) {
  TrackModel track = TrackModel::fromJson(R"({"id": "t1"})"_json);
  // Comparing with default-built fields covers every default at once, so the decoder and the
  // struct must agree on them.
  TrackModel::Fields expected;
  expected.id = "t1";
  EXPECT_EQ(track.fields(), expected);
  EXPECT_TRUE(track.isActive());
  EXPECT_FALSE(track.deadlineDays());
  EXPECT_FALSE(track.progress());
  EXPECT_EQ(track.complianceRate(), 0.0);

  EXPECT_EQ(TrackModel::fromJson(R"({"_id": "a", "id": "b"})"_json).id(), "a");
  // An explicit null means no deadline, the same as a missing key.
  EXPECT_EQ(TrackModel::fromJson(R"({"deadlineDays": null})"_json).deadlineDays(), std::nullopt);
  EXPECT_EQ(TrackModel::fromJson(R"({"deadlineDays": 7})"_json).deadlineDays(), 7);
  // Whole numbers are accepted for a real-valued field.
  EXPECT_EQ(TrackModel::fromJson(R"({"complianceRate": 75})"_json).complianceRate(), 75.0);
  EXPECT_EQ(TrackModel::fromJson(R"({"complianceRate": 62.5})"_json).complianceRate(), 62.5);
}

TEST(TrackModel, TargetedUsersKeepAnyIdInTextForm) {
  TrackModel track = TrackModel::fromJson(R"({
    "targetedUsers": [12, "u2", {"_id": "u3"}, 1.5, true],
    "targetedDepartments": ["Ops", "Sales"]
  })"_json);
  // Strings are kept without quotes, and other values become their compact JSON text, so 12 gives
  // "12" and an object gives its full dump, not its inner id.
  EXPECT_EQ(track.targetedUsers(), (Strings{"12", "u2", R"({"_id":"u3"})", "1.5", "true"}));
  EXPECT_EQ(track.targetedDepartments(), (Strings{"Ops", "Sales"}));
  // Departments get no such conversion: a number in this list is an error.
  EXPECT_THROW(TrackModel::fromJson(R"({"targetedDepartments": [12]})"_json), ModelDecodeError);
}

TEST(TrackModel, VideosComeFromThePopulatedVideoOrTheEntryItselfInOrder) {
  // When "videoId" is an object, the video is read from it; otherwise it is read from the entry's
  // own keys and the "videoId" string is not used. The id comes from "public_id", so the first
  // entry gives "v" and not "x". Entries stay in the order received, here 2, 1, 3, and are not
  // sorted by "order".
  TrackModel track = TrackModel::fromJson(R"({"videos": [
    {"videoId": {"_id": "x", "public_id": "v", "titulo": "T"}, "order": 2, "isCompleted": true},
    {"videoId": "v", "order": 1, "isLocked": true},
    {"videoId": "ignored", "public_id": "p", "title": "Own keys", "order": 3}
  ]})"_json);
  ASSERT_EQ(track.videos().size(), 3u);
  const auto& populated = track.videos()[0];
  EXPECT_EQ(populated.video().id(), "v");
  EXPECT_EQ(populated.video().title(), "T");
  EXPECT_EQ(populated.order(), 2);
  EXPECT_TRUE(populated.isCompleted());
  EXPECT_FALSE(populated.isLocked());
  const auto& plain = track.videos()[1];
  // This entry has no video keys of its own, so the id is empty and the title is the default, even
  // though "videoId" held a string.
  EXPECT_EQ(plain.video().id(), "");
  EXPECT_EQ(plain.video().title(), "Sem título");
  EXPECT_EQ(plain.order(), 1);
  EXPECT_TRUE(plain.isLocked());
  EXPECT_EQ(track.videos()[2].video().id(), "p");
  EXPECT_EQ(track.videos()[2].video().title(), "Own keys");
  EXPECT_EQ(track.videos()[2].order(), 3);
}

TEST(TrackModel, ProgressIsReadWithItsSignoffChecked) {
  TrackModel track = TrackModel::fromJson(R"({"progress": {
    "completedVideos": ["v"], "progressRate": 1, "isFullyCompleted": true,
    "startedAt": "2024-05-01T10:00:00Z", "completedAt": "2024-05-03",
    "managerSignoff": {"approved": true, "approvedBy": {"_id": "m1"}, "approvedAt": "2024-05-04", "notes": "ok"}
  }})"_json);
  ASSERT_TRUE(track.progress());
  EXPECT_EQ(track.progress()->completedVideos(), Strings{"v"});
  EXPECT_EQ(track.progress()->progressRate(), 1.0);
  EXPECT_TRUE(track.progress()->isFullyCompleted());

  // The text "yes" is not taken as a boolean, and the error in the sign-off reaches the caller of
  // TrackModel::fromJson.
  EXPECT_THROW(TrackModel::fromJson(R"({"progress": {"completedVideos": ["v"], "progressRate": 1,
      "isFullyCompleted": true, "managerSignoff": {"approved": "yes"}}})"_json),
               ModelDecodeError);
  // Completed video ids must be strings, unlike the targeted users above.
  EXPECT_THROW(TrackModel::fromJson(R"({"progress": {"completedVideos": [7]}})"_json), ModelDecodeError);
}

TEST(ManagerSignoffModel, ApproverAndDateAreKeptInTextFormWhateverTheirType) {
  // The numeric approver becomes "42", and the date stays the text it was, without being turned
  // into an instant. Missing notes read as an empty string.
  auto signoff = ManagerSignoffModel::fromJson(
      R"({"approved": true, "approvedBy": 42, "approvedAt": "2024-05-04", "pendingSignoff": true})"_json);
  EXPECT_TRUE(signoff.approved());
  EXPECT_EQ(signoff.approvedBy(), "42");
  EXPECT_EQ(signoff.approvedAt(), "2024-05-04");
  EXPECT_EQ(signoff.notes(), "");
  EXPECT_TRUE(signoff.pendingSignoff());
}

}  // namespace
}  // namespace quorlen::app
