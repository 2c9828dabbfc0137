/*
 * Checks how watch-history entries turn into the rows of the history list and into the progress
 * shown for one video. HistoryRows merges the entries of a video and decides whether it counts as
 * done, while AssignedVideoProgress picks one entry and derives percent, completion and resume
 * position from it. Both read loosely typed JSON, so the cases include missing fields, numbers
 * given as text and values out of range.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/video_model.h"
#include "app/learning/assigned_video_progress.h"
#include "app/learning/history_rows.h"

namespace quorlen::app {
namespace {

using Entry = ProfileProvider::HistoryEntry;

VideoModel historyVideo(const std::string& id) {
  VideoModel::Fields fields;
  fields.id = id;
  fields.url = "https://media.example.test/" + id + ".mp4";
  fields.title = "Vídeo " + id;
  return VideoModel(std::move(fields));
}

// Writes the same id into the JSON and into the video details, so the two agree. Without the video
// the entry keeps only its JSON.
Entry watched(const std::string& id, nlohmann::json fields, bool withVideo = true) {
  fields["videoId"] = id;
  Entry entry;
  entry.entry = std::move(fields);
  if (withVideo) entry.videoDetails = historyVideo(id);
  return entry;
}

TEST(HistoryRowsTest, OneRowPerVideoKeepingTheFirstDateAndTheHighestRate) {
  // A has the rates 0.4, 0.9 and 0.5 and becomes one row with 0.9, but with the date of its first
  // entry, 1 March. The second entry of B has no rate and leaves 1.0 standing. C has no video
  // details and gets no row, so six entries make two rows, in order of first appearance.
  const std::vector<Entry> history = {
      watched("A", {{"completionRate", 0.4}, {"watchedAt", "2025-03-01T10:00:00Z"}}),
      watched("B", {{"completionRate", 1.0}, {"watchedAt", "2025-03-01T11:00:00Z"}}),
      watched("C", {{"completionRate", 0.9}}, false),
      watched("A", {{"completionRate", 0.9}, {"watchedAt", "2025-03-02T10:00:00Z"}}),
      watched("A", {{"completionRate", 0.5}, {"watchedAt", "2025-03-03T10:00:00Z"}}),
      watched("B", {{"watchedAt", "2025-03-04T10:00:00Z"}}),
  };
  const std::vector<Entry> before = history;
  const auto rows = HistoryRows::build(history);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].videoDetails->id(), "A");
  EXPECT_DOUBLE_EQ(HistoryRows::rateOf(rows[0].entry), 0.9);
  EXPECT_EQ(rows[0].entry["watchedAt"], "2025-03-01T10:00:00Z");
  EXPECT_EQ(rows[1].videoDetails->id(), "B");
  EXPECT_DOUBLE_EQ(HistoryRows::rateOf(rows[1].entry), 1.0);
  // The history itself is left as it was.
  for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(history[i].entry, before[i].entry) << i;
}

TEST(HistoryRowsTest, DoneOnlyFromCompletionWhenNoLongerAssigned) {
  const std::vector<VideoModel> assigned = {historyVideo("still")};
  struct Case {
    const char* id;
    nlohmann::json rate;
    bool done;
  };
  // The limit is 0.95 inclusive, so 0.949 is not done. "still" reaches 0.97 but is in the assigned
  // list, which rules it out whatever its rate. The text "1.0" does not count as a number.
  const Case cases[] = {
      {"gone", 0.95, true},     {"gone", 0.949, false}, {"still", 0.97, false},
      {"gone", nullptr, false}, {"gone", "1.0", false},
  };
  for (const Case& c : cases) {
    nlohmann::json fields = nlohmann::json::object();
    // A null rate leaves the key out, so that case covers a missing field and not a stored JSON
    // null.
    if (!c.rate.is_null()) fields["completionRate"] = c.rate;
    EXPECT_EQ(HistoryRows::isDone(watched(c.id, fields), assigned), c.done) << c.id << " " << c.rate.dump();
  }
}

TEST(AssignedVideoProgressTest, FirstEntryGivesRatePercentAndResumePosition) {
  struct Case {
    std::optional<nlohmann::json> entry;  // none: no history for the video
    int percent;
    bool completed;
    std::optional<std::int64_t> resume;
  };
  // Percent is cut, not rounded: 0.949 gives 94. The duration is cut too, 3.9 to 3, and 2 seconds
  // are too few to resume from. At 0.95 the video is completed and has no resume position, even
  // with 300 seconds watched. 1e300 does not fit a 64-bit integer and gives none.
  const Case cases[] = {
      {std::nullopt, 0, false, std::nullopt},
      {nlohmann::json{{"completionRate", 0.5}, {"watchDuration", 125}}, 50, false, 125},
      {nlohmann::json{{"completionRate", 0.5}, {"watchDuration", 2}}, 50, false, std::nullopt},
      {nlohmann::json{{"completionRate", 0.5}, {"watchDuration", 3.9}}, 50, false, 3},
      {nlohmann::json{{"completionRate", 0.949}, {"watchDuration", 300}}, 94, false, 300},
      {nlohmann::json{{"completionRate", 0.95}, {"watchDuration", 300}}, 95, true, std::nullopt},
      {nlohmann::json{{"watchDuration", 40}}, 0, false, 40},
      {nlohmann::json{{"completionRate", 0.3}, {"watchDuration", 1e300}}, 30, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Another video comes first, so code that took the front entry without matching the id would
    // report 80 percent and second 77.
    std::vector<Entry> history = {watched("other", {{"completionRate", 0.8}, {"watchDuration", 77}})};
    if (c.entry) {
      history.push_back(watched("v", *c.entry));
      // A later entry of the same video does not count.
      history.push_back(watched("v", {{"completionRate", 0.99}, {"watchDuration", 999}}));
    }
    const auto progress = AssignedVideoProgress::of("v", history);
    const std::string label = c.entry ? c.entry->dump() : "none";
    EXPECT_EQ(progress.percent(), c.percent) << label;
    EXPECT_EQ(progress.completed(), c.completed) << label;
    EXPECT_EQ(progress.resumeAt(), c.resume) << label;
  }
}

TEST(AssignedVideoProgressTest, ClockHasNoHourPart) {
  EXPECT_EQ(AssignedVideoProgress::clock(65), "1:05");
  EXPECT_EQ(AssignedVideoProgress::clock(125), "2:05");
  // Minutes run on past 59: 3725 is 62 * 60 + 5. Only the seconds are padded to two digits.
  EXPECT_EQ(AssignedVideoProgress::clock(3725), "62:05");
  EXPECT_EQ(AssignedVideoProgress::clock(3), "0:03");
}

}  // namespace
}  // namespace quorlen::app
