/*
 * Tests the moderation pages of the console: the report cards, removing a video, ignoring a
 * report, a failed load and the entry that joins two queues. Reports are fetched into the provider
 * before the tab is shown, so the cards are built from held state. Actions go from a button on a
 * card to a confirming dialog, and their effect is read from named widgets, snack bars and the
 * recorded requests.
 */
#include <gtkmm/label.h>

#include "app/console_content/moderation_tab.h"
#include "app/console_content/ugc_moderation_tab.h"
#include "app/console_content/unified_moderation_tab.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

Json threeReportsOnTwoVideos() {
  // Two of the three reports share v/1, so the header must count 3 reports but 2 videos. The slash
  // in that id tests the escaping of paths. The second report lacks video and reporter and has a
  // date that cannot be parsed; the third has a video without a title and no date at all.
  return Json::array({
      {{"_id", "r1"},
       {"videoId", "v/1"},
       {"video", {{"url", "https://media.example.test/v1.mp4"}, {"titulo", "Uso de EPI"}}},
       {"reporterId", {{"username", "bruno"}}},
       {"reason", "Spam"},
       {"description", "Repetido"},
       {"createdAt", "2026-03-05T10:00:00Z"}},
      {{"_id", "r2"}, {"videoId", "v/1"}, {"reason", "Ofensivo"}, {"description", ""}, {"createdAt", "ontem"}},
      {{"_id", "r3"},
       {"videoId", "v2"},
       {"video", {{"url", "https://media.example.test/v2.mp4"}}},
       {"reporterId", {{"username", "eva"}}},
       {"reason", "Outro"}},
  });
}

class ModerationTabTest : public ContentTabsTest {
 protected:
  // The reply must be in place before the fetch, and the fetch done before the tab is built.
  // Waiting for the count label makes sure that the list is on screen when a test starts to look
  // at it.
  ModerationTab& showReports(const Json& reports) {
    backend.on("GET", "/moderation/reports", Reply::json(200, reports));
    signIn(kManager);
    test::await(provider().fetchModerationReports());
    ModerationTab& tab = show(std::make_unique<ModerationTab>());
    EXPECT_TRUE(test::pumpUntil([&] { return named(tab, "moderation_report_count") != nullptr; }));
    return tab;
  }

  static std::string labelOf(Gtk::Widget& root, const std::string& name) {
    auto* label = dynamic_cast<Gtk::Label*>(named(root, name));
    return label ? label->get_text() : "<none>";
  }

  // Presses `action` on the card, then `confirm` in the dialog.
  void confirmOnCard(Gtk::Widget& tab, const std::string& card, const std::string& action, const std::string& confirm) {
    Gtk::Widget* cardWidget = named(tab, card);
    ASSERT_NE(cardWidget, nullptr) << card;
    button(*cardWidget, action)->clicked();
    // Waits for the confirming button itself, not just for a modal. The card and the dialog may
    // both have a button named "IGNORAR", so each is looked up below its own root.
    ASSERT_TRUE(test::pumpUntil([&] { return topModal() && button(*topModal(), confirm); }));
    button(*topModal(), confirm)->clicked();
  }
};

// Counts, fallbacks of a card without video or reporter, dates and the
// missing description line.
TEST_F(ModerationTabTest, HeaderCountsAndCardsShowTheirFallbacks) {
  ModerationTab& tab = showReports(threeReportsOnTwoVideos());
  EXPECT_EQ(labelOf(tab, "moderation_report_count"), "3");
  EXPECT_EQ(labelOf(tab, "moderation_video_count"), "2");
  Gtk::Widget* second = named(tab, "report_card_r2");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(shows(*second, "Vídeo removido ou inacessível"));
  EXPECT_TRUE(shows(*second, "ID: v/1"));
  EXPECT_TRUE(shows(*second, "Por: Usuário desconhecido"));
  EXPECT_EQ(named(*second, "report_date"), nullptr);
  // Comparing with the full card shows that both lines are left out and not just empty.
  EXPECT_EQ(textsIn(*second).size(), textsIn(*named(tab, "report_card_r1")).size() - 2);  // no date, no description
  // The day comes first and nothing is padded: 2026-03-05 becomes 5/3/2026.
  EXPECT_EQ(labelOf(*named(tab, "report_card_r1"), "report_date"), "5/3/2026");
  EXPECT_TRUE(shows(*named(tab, "report_card_r3"), "Vídeo removido ou inacessível"));  // a video without title
  // The date "ontem" is logged as unreadable and costs the card only its date line.
  EXPECT_TRUE(logs.contains("Error parsing date: "));
}

// Removing a video with two reports: one DELETE with the id as one segment,
// both cards go, the header counts fall and the red text shows.
TEST_F(ModerationTabTest, RemovingAVideoDropsEveryReportOnIt) {
  backend.on("DELETE", "/videos/:id", Reply::json(200, Json{{"message", "ok"}}));
  ModerationTab& tab = showReports(threeReportsOnTwoVideos());
  confirmOnCard(tab, "report_card_r1", "REMOVER VÍDEO", "REMOVER DEFINITIVAMENTE");
  ASSERT_TRUE(snackShows("Vídeo e denúncias removidos."));
  // The id v/1 is sent as v%2F1; a bare slash would split it into two path segments.
  EXPECT_EQ(requestsTo("DELETE", "/videos/v%2F1"), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "report_card_r1") == nullptr; }));
  EXPECT_EQ(named(tab, "report_card_r2"), nullptr);
  EXPECT_NE(named(tab, "report_card_r3"), nullptr);
  // Two of the three reports go with the video, which leaves 3 - 2 = 1 report on 2 - 1 = 1 video.
  EXPECT_EQ(labelOf(tab, "moderation_report_count"), "1");
  EXPECT_EQ(labelOf(tab, "moderation_video_count"), "1");
  EXPECT_EQ(modalCount(), 0u);
}

// "IGNORAR": DELETE of the report with token and tenant key; a refused one
// keeps the card and says nothing; cancelling sends nothing.
TEST_F(ModerationTabTest, IgnoringSendsTheReportIdAndAFailureChangesNothing) {
  backend.on("DELETE", "/moderation/reports/r1", Reply::json(200, Json{{"message", "ok"}}));
  backend.on("DELETE", "/moderation/reports/r3", Reply::json(500, Json{{"error", "x"}}));
  ModerationTab& tab = showReports(threeReportsOnTwoVideos());

  confirmOnCard(tab, "report_card_r2", "IGNORAR", "Cancelar");
  ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 0; }));
  // Lets a wrongly sent DELETE arrive before its count is expected to be zero.
  backend.roundTrip();
  EXPECT_EQ(requestsTo("DELETE", "/moderation/reports/r2"), 0u);

  confirmOnCard(tab, "report_card_r1", "IGNORAR", "IGNORAR");
  ASSERT_TRUE(snackShows("Denúncia ignorada."));
  // Kept in a local because the iterator found below points into it.
  const auto sent = backend.requests();
  auto dismiss = std::find_if(sent.begin(), sent.end(), [](const test::RecordedRequest& r) {
    return r.method == "DELETE" && r.path == "/moderation/reports/r1";
  });
  ASSERT_NE(dismiss, sent.end());
  EXPECT_EQ(dismiss->header("x-api-key"), std::optional<std::string>(kAcmeKey));
  EXPECT_TRUE(dismiss->header("Authorization").value_or("").starts_with("Bearer "));
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "report_card_r1") == nullptr; }));
  // The second report concerns the same video but stays: ignoring works on one report, while
  // removing works on the video.
  EXPECT_NE(named(tab, "report_card_r2"), nullptr);

  // Clears the success text of the step before, so that isShowing below speaks for the refused
  // request alone.
  shell->messenger().clearSnackBars();
  const size_t before = backend.requests().size();
  confirmOnCard(tab, "report_card_r3", "IGNORAR", "IGNORAR");
  ASSERT_TRUE(waitForMore(before));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
  EXPECT_NE(named(tab, "report_card_r3"), nullptr);
}

// A report list that could not be read is a failure with a retry, never
// "no pending reports"; the retry asks again.
TEST_F(ModerationTabTest, AFailedReadShowsTheFailureAndRetries) {
  backend.on("GET", "/moderation/reports", Reply::json(500, Json{{"error", "x"}}));
  signIn(kManager);
  test::await(provider().fetchModerationReports());
  ModerationTab& tab = show(std::make_unique<ModerationTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "moderation_load_failed") != nullptr; }));
  EXPECT_FALSE(shows(tab, "Nenhuma denúncia pendente."));
  const size_t before = requestsTo("GET", "/moderation/reports");
  // The new reply must be set before the press. An empty list that was really read is what brings
  // up the text for no pending reports.
  backend.on("GET", "/moderation/reports", Reply::json(200, Json::array()));
  button(tab, "Tentar Novamente")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shows(tab, "Nenhuma denúncia pendente."); }));
  // One press sends exactly one more read.
  EXPECT_EQ(requestsTo("GET", "/moderation/reports"), before + 1);
}

// The desktop entry holds the tip queue first, then the reports, and only
// the selected page exists; Ctrl+PgDn switches.
TEST_F(ModerationTabTest, UnifiedEntryShowsOnePageAtATime) {
  signIn(kManager);
  ManagementScreen& screen = open(std::string("tabModeration"));
  auto* unified = dynamic_cast<UnifiedModerationTab*>(screen.desktopViews().at("tabModeration"));
  ASSERT_NE(unified, nullptr);
  EXPECT_EQ(unified->tabButton(0).get_label(), "MODERAÇÃO UGC");
  EXPECT_EQ(unified->tabButton(1).get_label(), "MODERAÇÃO");
  EXPECT_NE(dynamic_cast<UgcModerationTab*>(unified->page()), nullptr);
  unified->tabButton(1).clicked();
  // Checked without pumping, so the page has to be swapped within the click itself.
  EXPECT_NE(dynamic_cast<ModerationTab*>(unified->page()), nullptr);
  // A key event built by hand and given straight to the widget, so keyboard focus plays no part.
  // The braces zero the fields not set here, and the window must be the widget's own, which exists
  // because the tab is already on screen.
  GdkEventKey key{};
  key.type = GDK_KEY_PRESS;
  key.keyval = GDK_KEY_Page_Down;
  key.state = GDK_CONTROL_MASK;
  key.window = unified->get_window()->gobj();
  unified->event(reinterpret_cast<GdkEvent*>(&key));
  // From the second and last page, Ctrl+PgDn wraps round to the first, and the tab button has to
  // follow.
  EXPECT_NE(dynamic_cast<UgcModerationTab*>(unified->page()), nullptr);
  EXPECT_TRUE(unified->tabButton(0).get_active());
}

}  // namespace
}  // namespace quorlen::app
