/*
 * Exercises the tracks tab, its compliance report and the track editor sheet against a scripted
 * backend. The fixture shows the tab and waits for it to settle; a test then presses a card's
 * button and follows the request, the reply and the redrawn widgets. Replies that never come hold
 * a request open, so the state in between can be checked before the held request is answered.
 * Counts of requests taken before an action show whether it sent one request, none, or a reload.
 */
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "app/console_content/track_add_videos_sheet.h"
#include "app/console_content/track_editor_sheet.h"
#include "app/console_content/tracks_tab.h"
#include "app/learning/track_provider.h"
#include "platform/ui/widgets/virtual_list.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// A rate of 0.29 is chosen because 0.29 * 100 is 28.999999999999996 in a double: plain truncation
// would give 28, while the card has to show 29%. The three videos give the reorder test a first, a
// middle and a last row.
Json storedTracks() {
  return Json::array({
      {{"_id", "t1"},
       {"title", "Vendas"},
       {"description", "Escuta ativa"},
       {"videos", Json::array({{{"videoId", {{"public_id", "pa"}, {"titulo", "A"}}}, {"order", 1}},
                               {{"videoId", {{"public_id", "pb"}, {"titulo", "B"}}}, {"order", 2}},
                               {{"videoId", {{"public_id", "pc"}, {"titulo", "C"}}}, {"order", 3}}})},
       {"rewardCoinsBonus", 50},
       {"isActive", true},
       {"enrolledCount", 7},
       {"complianceRate", 0.29}},
  });
}

// The first row has no userId, which forces the name and department fallbacks. Both rows have the
// rate 0.4, so the completed flag alone makes them read differently.
Json progressRows() {
  return Json::array({
      {{"progressRate", 0.4}, {"isFullyCompleted", false}},
      {{"userId", {{"fullName", "Eva"}, {"department", "RH"}, {"email", "eva@acme.demo"}}},
       {"progressRate", 0.4},
       {"isFullyCompleted", true}},
  });
}

class TracksTabTest : public ContentTabsTest {
 protected:
  // Waits for the request first, since a provider that has not started yet is not loading either.
  // It then waits for the load and the pending rebuild to end, so widgets a test looks up are not
  // replaced under it straight away.
  TracksTab& showTracks(Reply list = Reply::json(200, storedTracks())) {
    backend.on("GET", "/api/b2b/tracks", std::move(list));
    signIn(kManager);
    TracksTab& tab = show(std::make_unique<TracksTab>());
    EXPECT_TRUE(test::pumpUntil([&] {
      return requestsTo("/api/b2b/tracks") > 0 && !scope->get<TrackProvider>().isLoading() && !rebuilding(tab);
    }));
    return tab;
  }

  // Reports on the first Rebuilder among the tab's direct children and gives false if there is
  // none. The tab must be a Gtk::Box, as the cast is not checked.
  static bool rebuilding(Gtk::Widget& tab) {
    auto* box = dynamic_cast<Gtk::Box*>(&tab);
    for (Gtk::Widget* child : box->get_children()) {
      if (auto* rebuilder = dynamic_cast<ui::Rebuilder*>(child)) return rebuilder->rebuildPending();
    }
    return false;
  }

  // The button is passed in because both a card's edit button and the create button lead to this
  // sheet.
  TrackEditorSheet& openEditor(TracksTab& tab, Gtk::Widget& button) {
    dynamic_cast<Gtk::Button&>(button).clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return TrackEditorSheet::shown(tab) != nullptr; }));
    return *TrackEditorSheet::shown(tab);
  }
};

// Card figures round down without losing a point; report rows fall back and
// a completed row says so whatever its rate; a reopened report shows the
// cached rows until its reply.
TEST_F(TracksTabTest, CardsAndReportRowsShowTheirFiguresAndFallbacks) {
  backend.on("GET", "/api/b2b/tracks/t1/progress", Reply::json(200, progressRows()));
  TracksTab& tab = showTracks();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "track_card_t1") != nullptr; }));
  Gtk::Widget& card = *named(tab, "track_card_t1");
  EXPECT_TRUE(shows(card, "Adesão: 7 • Conclusão: 29%"));
  EXPECT_TRUE(shows(card, "3 vídeos"));
  EXPECT_TRUE(shows(card, "+50 pts"));

  dynamic_cast<Gtk::Button*>(named(tab, "btn_report_t1"))->clicked();
  // Rows of the virtual list exist once realised, so both are awaited before rowAt is asked for
  // them.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rows() && tab.rows()->realisedRowCount() == 2; }));
  EXPECT_TRUE(shows(tab, "Relatório de Conformidade: Vendas"));
  Gtk::Widget& first = *tab.rows()->rowAt(0);
  EXPECT_TRUE(shows(first, "Colaborador"));
  EXPECT_TRUE(shows(first, "Dep: Não Definido • "));
  EXPECT_TRUE(shows(first, "40%"));
  EXPECT_TRUE(shows(*tab.rows()->rowAt(1), "Concluído"));

  dynamic_cast<Gtk::Button*>(named(tab, "tracks_report_back"))->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "btn_report_t1") != nullptr; }));
  // The second read is held open, so the two rows seen after reopening can come from nowhere but
  // the earlier reply. Waiting for the request to arrive proves that a fresh read was started all
  // the same.
  backend.on("GET", "/api/b2b/tracks/t1/progress", Reply::never());
  const size_t before = backend.requests().size();
  dynamic_cast<Gtk::Button*>(named(tab, "btn_report_t1"))->clicked();
  ASSERT_TRUE(waitForMore(before));
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rows() && tab.rows()->realisedRowCount() == 2; }));
  EXPECT_TRUE(shows(*tab.rows()->rowAt(1), "Concluído"));
  // The late empty reply must replace the cached rows, not be ignored in their favour.
  backend.answerHeld(Reply::json(200, Json::array()));
  ASSERT_TRUE(test::pumpUntil([&] { return shows(tab, "Nenhum colaborador progredindo nesta trilha."); }));
}

// A failed or refused first load is a failure with a retry, never "no
// tracks created".
TEST_F(TracksTabTest, AFailedFirstLoadShowsTheFailureAndRetries) {
  struct Case {
    const char* name;
    const char* email;
    int status;
  };
  for (const Case& c : {Case{"server error", kManager, 500}, Case{"learner", kB2bUser, 403}}) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/b2b/tracks", Reply::json(c.status, Json{{"error", "x"}}));
    signIn(c.email);
    TracksTab& tab = show(std::make_unique<TracksTab>());
    ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "tracks_load_failed") != nullptr; }));
    // An empty list and a failed read both leave no cards, so the text for an empty list must be
    // absent here and appear only after the retry succeeds.
    EXPECT_FALSE(shows(tab, "Nenhuma Trilha de Aprendizagem Criada"));
    const size_t before = requestsTo("/api/b2b/tracks");
    backend.on("GET", "/api/b2b/tracks", Reply::json(200, Json::array()));
    button(tab, "Tentar Novamente")->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shows(tab, "Nenhuma Trilha de Aprendizagem Criada"); }));
    EXPECT_EQ(requestsTo("/api/b2b/tracks"), before + 1);
    // Takes this round's page away and lets pending work run, so the next account starts with a
    // tab of its own.
    shell->navigator().pop();
    test::pumpPending();
  }
}

// A save keeps its button insensitive while it runs; a refused one keeps
// the sheet and what was typed; a successful one closes it and reloads.
TEST_F(TracksTabTest, SaveKeepsTheSheetUntilTheBackendTakesIt) {
  backend.on("PUT", "/api/b2b/tracks/t1", Reply::never());
  TracksTab& tab = showTracks();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "btn_edit_t1") != nullptr; }));
  TrackEditorSheet& sheet = openEditor(tab, *named(tab, "btn_edit_t1"));
  sheet.titleEntry().set_text("Vendas 2");
  const size_t before = backend.requests().size();
  sheet.saveButton().clicked();
  ASSERT_TRUE(waitForMore(before));
  EXPECT_FALSE(sheet.saveButton().get_sensitive());
  // Calling save directly goes round the insensitive button, so the sheet itself has to refuse a
  // second save while one is running. The round trip gives a wrongly sent request time to be
  // recorded before the count.
  sheet.save();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("PUT", "/api/b2b/tracks/t1"), 1u);
  backend.answerHeld(Reply::json(500, Json{{"error", "x"}}));
  ASSERT_TRUE(snackShows("Erro ao salvar trilha."));
  // An ASSERT, because the lines below use the sheet again and it must still be the same one.
  ASSERT_EQ(TrackEditorSheet::shown(*shell), &sheet);
  EXPECT_EQ(sheet.titleEntry().get_text(), "Vendas 2");
  EXPECT_TRUE(sheet.saveButton().get_sensitive());

  // Clears the failure text so that the next wait can be met by the success text alone.
  shell->messenger().clearSnackBars();
  const size_t reads = requestsTo("/api/b2b/tracks");
  backend.on("PUT", "/api/b2b/tracks/t1", Reply::json(200, Json{{"_id", "t1"}}));
  sheet.saveButton().clicked();
  ASSERT_TRUE(snackShows("Trilha atualizada!"));
  EXPECT_EQ(modalCount(), 0u);
  EXPECT_EQ(requestsTo("/api/b2b/tracks"), reads + 1);
}

// Dismissed while saving: the list reloads, nothing is said.
TEST_F(TracksTabTest, ASheetDismissedMidSaveSaysNothing) {
  backend.on("POST", "/api/b2b/tracks", Reply::never());
  TracksTab& tab = showTracks();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "tracks_create") != nullptr; }));
  TrackEditorSheet& sheet = openEditor(tab, *named(tab, "tracks_create"));
  sheet.titleEntry().set_text("Nova");
  sheet.state().setPicked({"m1", "p1", "Um"}, true);
  const size_t before = backend.requests().size();
  sheet.saveButton().clicked();
  ASSERT_TRUE(waitForMore(before));
  // Taken after the save request has arrived, so the one further request to this path is the
  // reload.
  const size_t reads = requestsTo("/api/b2b/tracks");
  ASSERT_TRUE(shell->dismissTop());
  ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 0; }));
  backend.answerHeld(Reply::json(201, Json{{"_id", "t9"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/api/b2b/tracks") == reads + 1; }));
  // The absence of a message can be judged only after late work has had its chance, hence the
  // round trip and the pumping.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

// Moving the first of three rows down twice with the keyboard gives the
// body a drop at the end gives; the focus follows the row.
TEST_F(TracksTabTest, KeyboardAndDropReorderAlike) {
  TracksTab& tab = showTracks();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "btn_edit_t1") != nullptr; }));
  TrackEditorSheet& sheet = openEditor(tab, *named(tab, "btn_edit_t1"));
  const nlohmann::ordered_json original = sheet.body();
  // Dropping row 0 after row 2 turns pa, pb, pc into pb, pc, pa, and the order values are numbered
  // again from 1.
  sheet.dropRow(0, 2, true);
  const nlohmann::ordered_json dropped = sheet.body();
  EXPECT_EQ(dropped["videos"], (Json::array({{{"videoId", "pb"}, {"order", 1}},
                                             {{"videoId", "pc"}, {"order", 2}},
                                             {{"videoId", "pa"}, {"order", 3}}})));
  // Dropping row 2 before row 0 undoes the move. Comparing whole bodies also shows that reordering
  // leaves the other fields as they were.
  sheet.dropRow(2, 0, false);
  EXPECT_EQ(sheet.body(), original);

  // Step 0 moves pa from index 0 to 1, giving pb, pa, pc; step 1 moves it from 1 to 2, giving pb,
  // pc, pa.
  for (int step = 0; step < 2; ++step) {
    Gtk::ListBoxRow* row = sheet.videoRows().get_row_at_index(step);
    ASSERT_NE(row, nullptr);
    row->grab_focus();
    // A hand-made Alt+Down press, sent to the window so that it travels to the focused row as a
    // real key would. The event lives on the stack and is never freed through GDK, so it borrows
    // the window without taking a reference.
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_Down;
    key.state = GDK_MOD1_MASK;
    key.window = window.get_window()->gobj();
    window.event(reinterpret_cast<GdkEvent*>(&key));
    ASSERT_TRUE(test::pumpUntil([&] {
      // The row is looked up again on each poll, so the check holds whether the sheet moves the
      // old row widget or builds a new one.
      Gtk::ListBoxRow* moved = sheet.videoRows().get_row_at_index(step + 1);
      return moved && moved->is_focus();
    }));
  }
  EXPECT_EQ(sheet.body(), dropped);
  EXPECT_TRUE(shows(sheet, "Vídeos da Trilha (3)"));
}

// Deleting after the confirmation: the DELETE, then the green text.
TEST_F(TracksTabTest, DeleteAsksFirstThenReportsSuccess) {
  backend.on("DELETE", "/api/b2b/tracks/t1", Reply::json(200, Json{{"ok", true}}));
  TracksTab& tab = showTracks();
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "btn_delete_t1") != nullptr; }));
  dynamic_cast<Gtk::Button*>(named(tab, "btn_delete_t1"))->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return topModal() && button(*topModal(), "Excluir"); }));
  EXPECT_TRUE(shows(*topModal(),
                    "Deseja mesmo excluir a trilha \"Vendas\"? Isto não apagará os vídeos associados, apenas a "
                    "sequência da trilha."));
  button(*topModal(), "Excluir")->clicked();
  ASSERT_TRUE(snackShows("Trilha removida com sucesso!"));
  // Counted over the whole test, so the card's button and the confirmation together sent a single
  // DELETE.
  EXPECT_EQ(requestsTo("DELETE", "/api/b2b/tracks/t1"), 1u);
}

}  // namespace
}  // namespace quorlen::app
