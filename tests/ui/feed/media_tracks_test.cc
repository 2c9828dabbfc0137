/*
 * Drives the choice of subtitles and audio for a feed video, from the button that offers it to the
 * players that carry it out. The tests pick rows in the settings dialog, or call the audio object
 * directly, then push playing and position events through the fake main player. Those events steer
 * the rest: positions decide which subtitle line shows and correct the second player's drift, and
 * playing changes start or pause that player. The main player is created first and the alternative
 * audio second, so an audio track must be chosen before the second one is touched.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/feed/alternative_audio.h"
#include "app/feed/media_settings_dialog.h"
#include "app/feed/player_overlay.h"
#include "app/feed/player_side_column.h"
#include "app/feed/player_subtitles.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using Entry = MediaSettingsDialog::Entry;
using test::Reply;

constexpr const char* kEnglish = "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nUse o capacete, José!";
// Covers the same seconds as kEnglish with other words, so the text on screen tells which file is
// in use.
constexpr const char* kDescriptive = "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\n[sirene tocando]";

// The page's subtitles, second audio track and their settings dialog, with
// subtitle files on the test backend and fake players.
class MediaTracksTest : public PlayerItemTest {
 protected:
  MediaTracksTest() {
    backend.on("GET", "/legendas/en.vtt", Reply::text(200, kEnglish, "text/vtt"));
    backend.on("GET", "/legendas/sdh.vtt", Reply::text(200, kDescriptive, "text/vtt"));
  }

  // "en" with subtitles and a dub, "es" with subtitles only, an SDH file and
  // an audio description.
  nlohmann::json trackFields() const {
    const std::string base = backend.baseUrl();
    // The empty audioUrl of "es" keeps it out of the audio list while its subtitles are still
    // offered. Subtitle addresses point at the test backend because the files are fetched; the
    // audio addresses go to fake players.
    return {{"translations",
             {{{"lang", "en"},
               {"subtitlesUrl", base + "/legendas/en.vtt"},
               {"audioUrl", "https://cdn.example.test/en.mp3"}},
              {{"lang", "es"}, {"subtitlesUrl", base + "/legendas/es.vtt"}, {"audioUrl", ""}}}},
            {"descriptiveSubtitlesUrl", base + "/legendas/sdh.vtt"},
            {"audioDescriptionUrl", "https://cdn.example.test/ad.mp3"}};
  }
  VideoModel tracked() const { return video(trackFields()); }

  VideoPlayerItem& showTracked(const VideoModel& v) {
    VideoPlayerItem& page = show(params(v, true, config(true, "b2b")));
    // Events emitted before the page is initialized could be lost, so callers get it ready for
    // use. A timeout is recorded as a failure, but the test goes on.
    EXPECT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
    return page;
  }

  // Returns null both when no modal opens and when the top one is of another type, so callers
  // assert the pointer first. It does not own the dialog and is of no use after the dialog closes.
  MediaSettingsDialog* openDialog(VideoPlayerItem& page) {
    page.mediaButton().clicked();
    if (!test::pumpUntil([&] { return shell->modalCount() == 1; })) return nullptr;
    return dynamic_cast<MediaSettingsDialog*>(shell->topContent());
  }

  static std::vector<std::string> labels(const std::vector<std::unique_ptr<Gtk::RadioButton>>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row->get_label());
    return texts;
  }

  // Stops at the first active row, since a radio group has at most one. An empty result means no
  // row is active, which differs from the row labelled "Nenhuma" being active.
  static std::optional<std::string> active(const std::vector<std::unique_ptr<Gtk::RadioButton>>& rows) {
    for (const auto& row : rows) {
      if (row->get_active()) return row->get_label();
    }
    return std::nullopt;
  }

  // at(1) throws instead of reading past the end when no alternative audio has been chosen yet.
  media::FakeMediaPlayer& second() { return *players->created().at(1); }
};

TEST_F(MediaTracksTest, TheMediaButtonShowsInB2bForVideosWithTracks) {
  struct Case {
    const char* name;
    const char* model;
    nlohmann::json fields;
    bool shown;
  };
  // The first three cases show that one kind of track is enough, the fourth that blank addresses
  // count as no track, and the last two that tracks do not help outside the b2b model.
  const std::vector<Case> cases = {
      {"b2b with a translation", "b2b", {{"translations", {{{"lang", "en"}}}}}, true},
      {"b2b with descriptive subtitles", "b2b", {{"descriptiveSubtitlesUrl", "https://h/sdh.vtt"}}, true},
      {"b2b with an audio description", "b2b", {{"audioDescriptionUrl", "https://h/ad.mp3"}}, true},
      {"b2b without tracks", "b2b", {{"descriptiveSubtitlesUrl", ""}, {"audioDescriptionUrl", ""}}, false},
      {"social with every track", "social", trackFields(), false},
      {"niche with a translation", "niche", {{"translations", {{{"lang", "en"}}}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoModel v = video(c.fields);
    VideoPlayerItem& page = show(params(v, true, config(false, c.model)));
    EXPECT_EQ(page.overlay().sideColumn().mediaControl().get_visible(), c.shown);
    // The rule is checked beside the widget, so the two cannot come to disagree unnoticed.
    EXPECT_EQ(MediaSettingsDialog::offeredFor(config(false, c.model), v), c.shown);
  }
  auto accessible = show(params(tracked(), true, config(false, "b2b"))).mediaButton().get_accessible();
  EXPECT_EQ(accessible->get_name(), "Configurações de mídia");
  EXPECT_EQ(accessible->get_description(), "Alterar idioma do áudio e legendas de acessibilidade");
}

TEST_F(MediaTracksTest, DialogListsTheVideosOwnTracks) {
  struct Case {
    const char* name;
    nlohmann::json fields;
    std::vector<Entry> subtitles;
    std::vector<Entry> audio;
  };
  // The mixed-case "Es" must come out as label "ES" and mode "es". With no audioUrl, neither
  // language may appear among the audio entries.
  const nlohmann::json noAudio = {{{"lang", "en"}, {"subtitlesUrl", "https://h/en.vtt"}},
                                  {{"lang", "Es"}, {"subtitlesUrl", "https://h/es.vtt"}}};
  // Order matters in these lists: the row for no choice, whose mode is nullopt, then the
  // accessibility track, then the translations as the video lists them.
  const std::vector<Case> cases = {
      {"translations without audio",
       {{"translations", noAudio}},
       {{"Nenhuma", std::nullopt}, {"EN", "en"}, {"ES", "es"}},
       {{"Áudio Original", std::nullopt}}},
      {"translations without audio, with a description track",
       {{"translations", noAudio}, {"audioDescriptionUrl", "https://h/ad.mp3"}},
       {{"Nenhuma", std::nullopt}, {"EN", "en"}, {"ES", "es"}},
       {{"Áudio Original", std::nullopt}, {"Audiodescrição (AD)", "ad"}}},
      {"every kind of track",
       trackFields(),
       {{"Nenhuma", std::nullopt}, {"Legenda Descritiva (SDH)", "sdh"}, {"EN", "en"}, {"ES", "es"}},
       {{"Áudio Original", std::nullopt}, {"Audiodescrição (AD)", "ad"}, {"EN (Dublado)", "en"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoModel v = video(c.fields);
    EXPECT_EQ(MediaSettingsDialog::subtitleEntries(v), c.subtitles);
    EXPECT_EQ(MediaSettingsDialog::audioEntries(v), c.audio);
  }

  // What the dialog shows of them.
  VideoPlayerItem& page = showTracked(tracked());
  MediaSettingsDialog* dialog = openDialog(page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_accessible()->get_name(), "Configurações de Áudio & Legendas");
  EXPECT_EQ(labels(dialog->subtitleRows()),
            (std::vector<std::string>{"Nenhuma", "Legenda Descritiva (SDH)", "EN", "ES"}));
  EXPECT_EQ(labels(dialog->audioRows()),
            (std::vector<std::string>{"Áudio Original", "Audiodescrição (AD)", "EN (Dublado)"}));
  EXPECT_EQ(active(dialog->subtitleRows()), "Nenhuma");
  EXPECT_EQ(active(dialog->audioRows()), "Áudio Original");
  dialog->okButton().clicked();
  EXPECT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
}

// Rows are picked by position: subtitles are none, SDH, EN, ES and audio is original, AD, EN. They
// are read from the dialog again for each pick, because a choice rebuilds both lists and a kept
// row would be stale.
TEST_F(MediaTracksTest, ChoicesStartAtOnceAndTheOpenDialogFollowsThem) {
  VideoPlayerItem& page = showTracked(tracked());
  // The video already plays when the dub is chosen, so the second player has to start without
  // another playing event.
  player().emitPlaying(true);
  MediaSettingsDialog* dialog = openDialog(page);
  ASSERT_NE(dialog, nullptr);

  // English subtitles: the dialog stays open and shows them once they are on.
  dialog->subtitleRows()[2]->set_active(true);
  // The mode changes some time after the click, as the file has to be fetched first.
  ASSERT_TRUE(test::pumpUntil([&] { return page.subtitles().mode() == "en"; })) << logs.joined();
  EXPECT_EQ(shell->modalCount(), 1u);
  EXPECT_EQ(active(dialog->subtitleRows()), "EN");
  // The cue runs from 1 s to 4 s, so 2 s shows it and 4.5 s hides it again.
  player().emitPosition(2s);
  EXPECT_TRUE(page.subtitleLine().get_visible());
  EXPECT_EQ(page.subtitleLine().label().get_text(), "Use o capacete, José!");
  EXPECT_FALSE(page.subtitleLine().descriptive());
  player().emitPosition(4500ms);
  EXPECT_FALSE(page.subtitleLine().get_visible());

  // The dub, on a second, audio-only player.
  dialog->audioRows()[2]->set_active(true);
  ASSERT_TRUE(test::pumpUntil([&] { return page.alternativeAudio()->mode() == "en"; }));
  ASSERT_EQ(players->created().size(), 2u);
  EXPECT_EQ(players->kinds()[1], media::MediaPlayerFactory::Kind::AudioOnly);
  // The main player is muted, not replaced: its positions still drive the subtitles below.
  EXPECT_EQ(player().volume(), 0);
  EXPECT_TRUE(second().playing());
  EXPECT_EQ(active(dialog->audioRows()), "EN (Dublado)");
  EXPECT_EQ(active(dialog->subtitleRows()), "EN") << "both lists rebuild";

  // Descriptive subtitles in their own style, then none.
  dialog->subtitleRows()[1]->set_active(true);
  ASSERT_TRUE(test::pumpUntil([&] { return page.subtitles().mode() == "sdh"; }));
  player().emitPosition(3s);
  EXPECT_TRUE(page.subtitleLine().descriptive());
  EXPECT_EQ(page.subtitleLine().label().get_text(), "[sirene tocando]");
  dialog->subtitleRows()[0]->set_active(true);
  // Nothing has to be fetched for "Nenhuma", so the mode clears within the click. The line on
  // screen at 3 s hides without waiting for another position.
  EXPECT_EQ(page.subtitles().mode(), std::nullopt);
  EXPECT_FALSE(page.subtitleLine().get_visible());
  EXPECT_EQ(active(dialog->subtitleRows()), "Nenhuma");

  // Back to the video's own audio: the dub stays silent through pause and
  // resume.
  dialog->audioRows()[0]->set_active(true);
  ASSERT_TRUE(test::pumpUntil([&] { return page.alternativeAudio()->mode() == std::nullopt; }));
  EXPECT_EQ(player().volume(), 100);
  // A resume would restart the second player if it still followed the page after its mode was
  // cleared.
  player().emitPlaying(false);
  player().emitPlaying(true);
  EXPECT_FALSE(second().playing());
  EXPECT_EQ(active(dialog->audioRows()), "Áudio Original");
  EXPECT_EQ(players->created().size(), 2u) << "the second player is made once per page";
}

TEST_F(MediaTracksTest, TheSecondPlayerFollowsThePageAndGoesWithIt) {
  VideoPlayerItem& page = showTracked(tracked());
  player().emitPlaying(true);
  page.alternativeAudio()->choose(page.video(), "en");
  ASSERT_TRUE(test::pumpUntil([&] { return page.alternativeAudio()->mode() == "en"; }));
  ASSERT_TRUE(second().playing());

  player().emitPlaying(false);
  EXPECT_FALSE(second().playing());
  player().emitPlaying(true);
  EXPECT_TRUE(second().playing());

  // Drift is corrected from the page's position events.
  second().emitPosition(10s);
  // Earlier calls are dropped so that the list compared below holds the correction alone. The
  // second player stands at 10 s and the main one reports 10.7 s, so the 700 ms gap is closed by a
  // seek to 10700 ms.
  second().clearCalls();
  player().emitPosition(10700ms);
  EXPECT_EQ(second().calls(), (std::vector<std::string>{"seek 10700"}));

  // A video locked by the feed pauses both players.
  nlohmann::json locked = trackFields();
  // The tracks stay the same and only the lock is added, so the pause cannot come from a changed
  // video.
  locked["isLocked"] = true;
  page.update(video(locked), true);
  EXPECT_FALSE(player().playing());
  EXPECT_FALSE(second().playing());

  // The open dialog and the second player go with the page; the main
  // player is not the page's to end.
  ASSERT_NE(openDialog(page), nullptr);
  // Shared pointers taken before the page goes keep both fakes alive, so they can still be asked
  // whether they were disposed.
  std::shared_ptr<media::FakeMediaPlayer> audio = players->created().at(1);
  std::shared_ptr<media::FakeMediaPlayer> main = players->created().at(0);
  item.reset();
  EXPECT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
  EXPECT_TRUE(audio->disposed());
  EXPECT_FALSE(main->disposed());
}

}  // namespace
}  // namespace quorlen::app
