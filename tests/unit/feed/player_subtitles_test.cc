/*
 * Exercises the subtitle state of one player page: loading a translation or the descriptive file,
 * following the playback position, and settling which of several overlapping choices counts. Files
 * come from the test backend through the real AccessibilityService, so download, parsing and cue
 * lookup run together. The overlap tests hold the English download open, make another choice, then
 * release the reply and look at which mode remains. A change callback counts notifications, which
 * shows that a failed load stays silent.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/notifications/accessibility_service.h"
#include "app/feed/player_subtitles.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using std::chrono::milliseconds;

// The first cue has an identifier line and two lines of text, the second has neither. Between 4000
// and 5000 ms no cue applies, which the position steps rely on.
constexpr const char* kEnglish =
    "WEBVTT\n\n1\n00:00:01.000 --> 00:00:04.000\nWear your helmet\nat all times\n\n"
    "00:00:05.000 --> 00:00:06.500\nCafé break — ação!";
constexpr const char* kSpanish = "WEBVTT\n\n00:00:01.000 --> 00:00:03.000\nProtección obligatoria";
constexpr const char* kDescriptive = "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\n[alarme soando]";
// The setting after the end time is what makes this file unreadable to the parser.
constexpr const char* kUnreadable = "WEBVTT\n\n00:00:01.000 --> 00:00:03.000 align:start\nx";

test::Reply vtt(const char* text) { return test::Reply::text(200, text, "text/vtt"); }

// Subtitles of one page against the test backend, through the real
// download service.
class PlayerSubtitlesTest : public ::testing::Test {
 protected:
  // The callback writes to changes and the object uses service, so both members have to be
  // declared before subtitles.
  PlayerSubtitlesTest() : subtitles(service, [this] { ++changes; }) {
    backend.on("GET", "/subs/en.vtt", vtt(kEnglish));
    backend.on("GET", "/subs/es.vtt", vtt(kSpanish));
    backend.on("GET", "/subs/sdh.vtt", vtt(kDescriptive));
    backend.on("GET", "/subs/bad.vtt", vtt(kUnreadable));
  }

  std::string url(const std::string& path) const { return backend.baseUrl() + path; }

  // A video with the given translations (lang → subtitles path) and
  // descriptive subtitles.
  VideoModel video(const std::vector<std::pair<std::string, std::string>>& translations,
                   const std::string& descriptive = "/subs/sdh.vtt") const {
    // An empty path stays an empty address; passing it through url() would give the backend's base
    // address instead of no file.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [lang, path] : translations) {
      list.push_back({{"lang", lang}, {"subtitlesUrl", path.empty() ? "" : url(path)}});
    }
    return VideoModel::fromJson({{"public_id", "v"},
                                 {"url", "https://media.example.test/v.mp4"},
                                 {"translations", list},
                                 {"descriptiveSubtitlesUrl", descriptive.empty() ? "" : url(descriptive)}});
  }

  // Blocks until the task has ended, so a test sees the state after the whole load.
  void run(async::Task<void> task) { test::await(task); }

  test::LogCapture logs;
  test::TestBackend backend;
  AccessibilityService service;
  int changes = 0;
  PlayerSubtitles subtitles;
};

TEST_F(PlayerSubtitlesTest, ATranslationsCuesFollowThePosition) {
  // The Portuguese entry points at the Spanish file, which has one cue, so the two cues expected
  // below prove that the right entry was taken. "En" finds "EN" whatever the case, and the mode is
  // kept in lower case.
  run(subtitles.loadSubtitles(video({{"pt", "/subs/es.vtt"}, {"EN", "/subs/en.vtt"}}), "En"));
  EXPECT_EQ(subtitles.mode(), "en");
  ASSERT_EQ(subtitles.cues().size(), 2u);
  EXPECT_EQ(changes, 1);
  // Loading alone shows no text; a cue appears once a position falls inside it.
  EXPECT_EQ(subtitles.cueText(), "");

  struct Step {
    int at;
    bool changed;
    const char* text;
  };
  // updatePosition() reports whether the shown text changed, not whether a cue is showing. A cue's
  // end belongs to it: at 4000 ms the first cue, which ends at 4000, is still up, and at 4500 ms
  // it has gone.
  const std::vector<Step> steps = {
      {500, false, ""},
      {1000, true, "Wear your helmet\nat all times"},
      {4000, false, "Wear your helmet\nat all times"},
      {4500, true, ""},
      {5200, true, "Café break — ação!"},
      {6000, false, "Café break — ação!"},
      {9000, true, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    EXPECT_EQ(subtitles.updatePosition(milliseconds(step.at)), step.changed);
    EXPECT_EQ(subtitles.cueText(), step.text);
  }

  // Going back into the first cue gives clear() a text to take down.
  subtitles.updatePosition(milliseconds(2000));
  subtitles.clear();
  EXPECT_EQ(subtitles.mode(), std::nullopt);
  EXPECT_TRUE(subtitles.cues().empty());
  EXPECT_EQ(subtitles.cueText(), "");
  EXPECT_FALSE(subtitles.updatePosition(milliseconds(2000))) << "no cue without subtitles";
}

TEST_F(PlayerSubtitlesTest, DescriptiveSubtitlesComeFromTheVideosOwnFile) {
  // The video has no translations at all, so the cues can come from nowhere but the descriptive
  // file.
  run(subtitles.loadDescriptiveSubtitles(video({})));
  EXPECT_EQ(subtitles.mode(), "sdh");
  subtitles.updatePosition(milliseconds(1000));
  EXPECT_EQ(subtitles.cueText(), "[alarme soando]");

  // A video without the file: nothing is asked, nothing changes.
  const size_t asked = backend.requestCount();
  run(subtitles.loadDescriptiveSubtitles(video({}, "")));
  EXPECT_EQ(backend.requestCount(), asked);
  EXPECT_EQ(subtitles.mode(), "sdh");
}

// Each way a load can fail has to leave the mode, cues, current text and notification count as
// they were.
TEST_F(PlayerSubtitlesTest, AFailedLoadKeepsWhatWasShown) {
  struct Case {
    const char* name;
    std::function<async::Task<void>(PlayerSubtitles&, const VideoModel&)> load;
    const char* logged;
  };
  // Each address fails in its own way: "es" arrives but cannot be parsed, "fr" has no route, and
  // "de" has no address.
  const VideoModel v = video({{"en", "/subs/en.vtt"}, {"es", "/subs/bad.vtt"}, {"fr", "/subs/missing.vtt"}, {"de", ""}},
                             "/subs/bad.vtt");
  const std::vector<Case> cases = {
      {"a cue setting in the file",
       [](PlayerSubtitles& s, const VideoModel& video) { return s.loadSubtitles(video, "es"); },
       "Error loading subtitles: "},
      {"an unreadable descriptive file",
       [](PlayerSubtitles& s, const VideoModel& video) { return s.loadDescriptiveSubtitles(video); },
       "Error loading sdh subtitles: "},
      {"a file that is not there",
       [](PlayerSubtitles& s, const VideoModel& video) { return s.loadSubtitles(video, "fr"); },
       "Failed to load subtitles from "},
      {"a translation without subtitles",
       [](PlayerSubtitles& s, const VideoModel& video) { return s.loadSubtitles(video, "de"); },
       "Error loading subtitles from "},
  };
  // A working load comes first, and the position is put inside a cue, so there is something that a
  // failure could wrongly remove.
  run(subtitles.loadSubtitles(v, "en"));
  subtitles.updatePosition(milliseconds(2000));
  const std::vector<SubtitleCue> shown = subtitles.cues();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = changes;
    run(c.load(subtitles, v));
    // The capture gathers lines from all the cases, so each case expects a different message and
    // cannot pass on an earlier one's.
    EXPECT_TRUE(logs.contains(c.logged)) << logs.joined();
    EXPECT_EQ(subtitles.mode(), "en");
    EXPECT_EQ(subtitles.cues(), shown);
    EXPECT_EQ(subtitles.cueText(), "Wear your helmet\nat all times");
    EXPECT_EQ(changes, before);
  }
}

TEST_F(PlayerSubtitlesTest, AnUnknownLanguageFailsBeforeAnythingChanges) {
  const VideoModel v = video({{"en", "/subs/en.vtt"}, {"es", "/subs/es.vtt"}});
  // This route replaces the normal English reply and holds the request open, so the load is still
  // in flight when the next one is tried.
  backend.on("GET", "/subs/en.vtt", test::Reply::never());
  async::Task<void> english = subtitles.loadSubtitles(v, "en");
  ASSERT_TRUE(backend.waitForRequests(1));

  async::Task<void> unknown = subtitles.loadSubtitles(v, "de");
  // The language is looked up before anything is awaited, so the task has already ended when the
  // call returns, and result() below rethrows its error.
  ASSERT_TRUE(unknown.done());
  try {
    unknown.result();
    ADD_FAILURE() << "an unknown language loads nothing";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Translation not found");
  }

  // The load in flight is still the latest choice.
  backend.answerHeld(vtt(kEnglish));
  // Had the unknown language counted as the newest choice, this late reply would be dropped and
  // the mode would stay empty.
  test::await(english);
  EXPECT_EQ(subtitles.mode(), "en");
}

// A reply that arrives after a newer choice must be discarded, whether that choice was another
// file or no subtitles at all.
TEST_F(PlayerSubtitlesTest, TheLastChoiceWins) {
  const VideoModel v = video({{"en", "/subs/en.vtt"}, {"es", "/subs/es.vtt"}});
  struct Case {
    const char* name;
    // The choice made while the English download is held.
    std::function<void(PlayerSubtitles&)> later;
    std::optional<std::string> mode;
  };
  const std::vector<Case> cases = {
      {"none", [](PlayerSubtitles& s) { s.clear(); }, std::nullopt},
      {"another language, which arrives first", [&](PlayerSubtitles& s) { test::await(s.loadSubtitles(v, "es")); },
       "es"},
      {"descriptive subtitles", [&](PlayerSubtitles& s) { s.choose(v, "sdh"); }, "sdh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own page with no callback, so no mode carries over from the case before.
    PlayerSubtitles page(service, {});
    backend.on("GET", "/subs/en.vtt", test::Reply::never());
    // The request count keeps growing over the cases, so the wait below is for one more than there
    // are now.
    const size_t asked = backend.requestCount();
    async::Task<void> english = page.loadSubtitles(v, "en");
    ASSERT_TRUE(backend.waitForRequests(asked + 1));
    c.later(page);
    // choose() returns no task to await, so the event loop is pumped until the choice shows.
    ASSERT_TRUE(test::pumpUntil([&] { return page.mode() == c.mode; }));
    backend.answerHeld(vtt(kEnglish));
    test::await(english);
    EXPECT_EQ(page.mode(), c.mode);
    // At 1500 ms the English cue, which runs from 1000 to 4000, would be showing if the late reply
    // had been accepted.
    page.updatePosition(milliseconds(1500));
    EXPECT_NE(page.cueText(), "Wear your helmet\nat all times");
  }
}

}  // namespace
}  // namespace quorlen::app
