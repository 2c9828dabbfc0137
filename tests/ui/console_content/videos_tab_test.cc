/*
 * Drives the console's videos tab through its widgets while a scripted backend answers the
 * requests, then checks both what the user sees and what was sent. A test registers replies, opens
 * the library through the fixture, presses buttons and pumps the main loop until the expected
 * state arrives, because requests and list refreshes finish later than the click that starts them.
 * Replies can be registered again midway, so one test can walk the same tab through failure and
 * then success. Several tests end by closing the console with a dialog or a request still open, to
 * check that the work finishes without touching the closed tab.
 */
#include <atkmm/object.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_content/company_video_record.h"
#include "app/console_content/quiz_editor_dialog.h"
#include "app/console_content/video_row.h"
#include "app/console_content/videos_tab.h"
#include "app/core/controls/app_network_image.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Finds the tab's rows, dialogs and recorded requests for the tests below. openLibrary must run
// first: it sets screen_, which the dialog helpers follow to reach the overlay host. Most helpers
// wait by pumping the main loop; dialogEntries, dialogOpen and requestsMade only look at the
// present state.
class VideosTabTest : public ConsoleTest {
 protected:
  // Opens the console as Acme's manager on the library with `videos` as the
  // backend's list, and waits until the tab lists them.
  VideosTab& openLibrary(const Json& videos) {
    // The user and the reply are in place before the screen opens, so that its first read already
    // meets the list the test wants.
    signIn(kManager);
    backend.on("GET", "/videos", Reply::json(200, videos));
    ManagementScreen& screen = open(std::string("tabContent"));
    screen_ = &screen;
    auto* tab = dynamic_cast<VideosTab*>(screen.desktopViews().at("tabContent"));
    EXPECT_NE(tab, nullptr);
    // The right size alone is not enough: while a refresh is pending the rows may still be
    // replaced, so both conditions must hold at once.
    EXPECT_TRUE(test::pumpUntil([&] { return tab->listed().size() == videos.size() && !tab->refreshPending(); }));
    return *tab;
  }

  // Gives the public ids in display order. Search and sort changes reach the list through a
  // refresh, so it waits for that first. A timeout is not reported here; the caller's comparison
  // then fails on the old list.
  std::vector<std::string> listedIds(VideosTab& tab) {
    test::pumpUntil([&] { return !tab.refreshPending(); });
    std::vector<std::string> ids;
    for (const auto& record : tab.listed()) ids.push_back(CompanyVideoRecord::publicId(*record));
    return ids;
  }

  // Waits for a row to exist at `index`, counted in display order after search and sort. The
  // assignment inside the condition leaves the pointer in `found` once the wait ends. Tests that
  // reload the list ask for the row again rather than hold on to an old one.
  VideoRow& row(VideosTab& tab, std::size_t index) {
    VideoRow* found = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] { return !tab.refreshPending() && (found = tab.rowAt(index)) != nullptr; }));
    return *found;
  }

  // The button labelled `label` in the dialog on top.
  Gtk::Button* dialogButton(const std::string& label) {
    // Stays null when the wait runs out, without failing the test, so callers check it before they
    // click. The search starts afresh on each turn because the dialog may not be up yet.
    Gtk::Button* found = nullptr;
    test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(*screen_);
      if (!host || !host->topContent()) return false;
      found = findButton(*host->topContent(), label);
      return found != nullptr;
    });
    return found;
  }

  // Entries in the order the widget tree is walked, which is what lets callers use 0 for the title
  // and 1 for the tags. It does not wait, so call dialogButton first to be sure that the dialog is
  // there.
  std::vector<Gtk::Entry*> dialogEntries() {
    std::vector<Gtk::Entry*> entries;
    auto* host = ui::OverlayHost::of(*screen_);
    if (host && host->topContent()) collectEntries(*host->topContent(), entries);
    return entries;
  }

  // Looks through screen_, so it is of use only while the console is open. After a pop the tests
  // ask shell->modalCount() instead.
  bool dialogOpen() const {
    auto* host = ui::OverlayHost::of(*screen_);
    return host && host->modalCount() > 0;
  }

  // Copies the matching requests in the order they are recorded. rfind from position 0 can match
  // only at the start, so this is a prefix test: "/api/b2b/video/" takes ".../video/v1/details"
  // but not ".../video-access/v1". The slash at the end of a prefix therefore matters.
  std::vector<test::RecordedRequest> requestsMade(const std::string& method, const std::string& prefix) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == method && request.path.rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
  }

  // Presses the row's quiz action and waits for the editor.
  QuizEditorDialog* openQuiz(VideosTab& tab, std::size_t index) {
    row(tab, index).actionButton("quiz")->clicked();
    // Stays null while something other than the quiz editor is on top, and when the wait runs out.
    // A test that expects no editor presses the action itself instead of waiting here in vain.
    QuizEditorDialog* editor = nullptr;
    test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(*screen_);
      editor = host ? dynamic_cast<QuizEditorDialog*>(host->topContent()) : nullptr;
      return editor != nullptr;
    });
    return editor;
  }

  // Waits for `text` on the snack bar, then hides it: bars wait in a queue
  // and the shell's clock is fake, so the next one shows only once this one
  // is gone. An unexpected bar queued meanwhile then shows in its place.
  bool sawSnack(const std::string& text) {
    if (!snackShows(text)) return false;
    shell->messenger().hideCurrentSnackBar();
    return true;
  }

  // Writes texts only and leaves the marked answer as it is. Question 1 becomes "Pergunta 1" with
  // the options "op0" to "op3", which is enough to pass the check for blank fields.
  static void fill(QuizEditorDialog& editor, int question) {
    editor.questionEntry(question).set_text("Pergunta " + std::to_string(question));
    for (int o = 0; o < 4; ++o) editor.optionEntry(question, o).set_text("op" + std::to_string(o));
  }

  // Set by openLibrary and not owned. Once the navigator has popped the console it must not be
  // followed.
  ManagementScreen* screen_ = nullptr;

 private:
  // Depth-first search for a visible button whose label matches exactly. A hidden one with the
  // same label is passed over and the search goes on.
  static Gtk::Button* findButton(Gtk::Widget& widget, const std::string& label) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
      if (button->get_label() == label && button->is_visible()) return button;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (auto* found = findButton(*child, label)) return found;
      }
    }
    return nullptr;
  }
  // Adds an entry before it looks into children, so the result keeps the order of the widget tree.
  static void collectEntries(Gtk::Widget& widget, std::vector<Gtk::Entry*>& entries) {
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) entries.push_back(entry);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) collectEntries(*child, entries);
    }
  }
};

// Each video covers a different case: A is assigned to a person and C only to a department, A has
// "uml" in its title and B has it in a tag, and "Aula 10" stands before "Aula 2" so that
// number-aware sorting shows.
Json threeVideos() {
  return Json::array({{{"public_id", "A"}, {"titulo", "Diagramas uml"}, {"restrictedToUsers", {"u1"}}},
                      {{"public_id", "B"}, {"titulo", "Aula 10"}, {"tags", {"UML-avançado"}}},
                      {{"public_id", "C"}, {"titulo", "Aula 2"}, {"targetedDepartments", {"Vendas"}}}});
}

// Takes one tab through its states in turn, so each step starts from the search, order and rows
// the previous one left.
TEST_F(VideosTabTest, ReadsSearchesSortsAndTellsAFailedReadFromAnEmptyLibrary) {
  VideosTab& tab = openLibrary(threeVideos());
  // The tab reads the library again after its first frame, with token and key.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") >= 2; }));
  const auto reads = requestsMade("GET", "/videos");
  EXPECT_EQ(reads.back().header("x-api-key"), std::optional<std::string>(kAcmeKey));
  EXPECT_TRUE(reads.back().header("Authorization").value_or("").rfind("Bearer ", 0) == 0);
  EXPECT_EQ(tab.totalText(), "3");
  EXPECT_EQ(tab.targetedText(), "1") << "only videos assigned to people count as targeted";
  // With no order chosen, titles sort with their digits read as numbers. A plain text comparison
  // would put "Aula 10" before "Aula 2", since '1' comes before '2'.
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"C", "B", "A"})) << "Aula 2, Aula 10, Diagramas";

  // The blanks around the term are dropped, case is ignored and tags are searched too: A matches
  // by title, B by the tag "UML-avançado", and C has neither.
  tab.searchEntry().set_text(" UML ");
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"B", "A"}));
  tab.searchEntry().set_text("nada disso");
  EXPECT_EQ(listedIds(tab), std::vector<std::string>{});
  EXPECT_EQ(tab.bodyShown(), "noMatch");
  tab.clearSearchButton().clicked();
  // These records carry no dates, so the order the backend sent stands for newest first: A, B, C,
  // and the reverse for oldest.
  tab.sortBox().set_active_id("oldest");
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"C", "B", "A"}));
  tab.sortBox().set_active_id("newest");
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(tab.bodyShown(), "list");

  // A failed read keeps the rows and says so; the retry reads again.
  backend.on("GET", "/videos", Reply::json(500, Json{{"error", "falhou"}}));
  // The read is started on the provider and not by a button of the tab, so the tab has to notice a
  // failure it did not ask for.
  test::await(provider().fetchVideos());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.errorShown() && !tab.refreshPending(); }));
  EXPECT_EQ(listedIds(tab).size(), 3u);
  EXPECT_EQ(tab.bodyShown(), "list");
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  // Counted just before the click; the comparison with before + 1 then shows that one press makes
  // one read.
  const size_t before = requestsTo("GET", "/videos");
  tab.retryButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") == before + 1 && !tab.errorShown(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return tab.bodyShown() == "empty" && !tab.refreshPending(); }));
  EXPECT_EQ(tab.totalText(), "0");
  // With no videos at all there is nothing to search or select. This differs from "noMatch" above,
  // where the button that clears the search was still in use.
  EXPECT_FALSE(tab.searchBarShown());
  EXPECT_FALSE(tab.selectAllButton().is_visible());
}

// The last delete is confirmed after the console went: it is still sent,
// and nothing is said on the gone tab.
TEST_F(VideosTabTest, SelectionSurvivesSearchAndBatchDeleteReportsItsOutcomeAndOutlivesTheTab) {
  VideosTab& tab = openLibrary(threeVideos());
  // Lets the read that follows the first frame pass now. Arriving later, it could upset the check
  // below that a batch delete causes no read.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") >= 2; }));
  tab.sortBox().set_active_id("newest");
  ASSERT_EQ(listedIds(tab), (std::vector<std::string>{"A", "B", "C"}));
  // In the "newest" order rows 0, 1 and 2 are A, B and C, so this ticks A and B.
  row(tab, 0).checkbox().set_active(true);
  row(tab, 1).checkbox().set_active(true);
  // No row matches any more, yet the bar must still count both videos: the selection belongs to
  // the videos and not to the rows on show.
  tab.searchEntry().set_text("nada");
  ASSERT_TRUE(test::pumpUntil([&] { return tab.bodyShown() == "noMatch" && !tab.refreshPending(); }));
  EXPECT_TRUE(tab.bulkBarShown());
  EXPECT_EQ(tab.bulkCountText(), "2 selecionado(s)");
  EXPECT_EQ(tab.selectAllButton().get_label(), "Selecionar Todos");

  // A refused delete keeps every video and empties the selection.
  backend.on("POST", "/api/b2b/videos/batch-delete", Reply::json(500, Json{{"error", "x"}}));
  tab.bulkDelete().clicked();
  Gtk::Button* confirm = dialogButton("EXCLUIR EM LOTE");
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  ASSERT_TRUE(sawSnack("Falha ao excluir vídeos em lote."));
  ASSERT_TRUE(test::pumpUntil([&] { return !tab.refreshPending(); }));
  EXPECT_FALSE(tab.bulkBarShown());
  EXPECT_EQ(tab.totalText(), "3");

  // A and C are ticked this time. Had the refused delete left its selection in place, B would turn
  // up in the next request as well.
  tab.searchEntry().set_text("");
  row(tab, 0).checkbox().set_active(true);
  row(tab, 2).checkbox().set_active(true);
  backend.on("POST", "/api/b2b/videos/batch-delete", Reply::json(200, Json{{"deleted", 2}}));
  const size_t reads = requestsTo("GET", "/videos");
  ASSERT_TRUE(test::pumpUntil([&] { return tab.bulkBarShown(); }));
  tab.bulkDelete().clicked();
  confirm = dialogButton("EXCLUIR EM LOTE");
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  ASSERT_TRUE(sawSnack("2 vídeos foram excluídos com sucesso."));
  const auto posts = requestsMade("POST", "/api/b2b/videos/batch-delete");
  ASSERT_EQ(posts.size(), 2u);
  // The last of the two requests is the accepted one; the refused one came first with A and B.
  EXPECT_EQ(Json::parse(posts.back().body), (Json{{"videoIds", {"A", "C"}}}));
  // Unlike the library read, this route gets no key header.
  EXPECT_FALSE(posts.back().header("x-api-key"));
  EXPECT_EQ(listedIds(tab), std::vector<std::string>{"B"});
  EXPECT_EQ(requestsTo("GET", "/videos"), reads) << "the deleted rows go without a read";

  row(tab, 0).checkbox().set_active(true);
  ASSERT_TRUE(test::pumpUntil([&] { return tab.bulkBarShown(); }));
  tab.bulkDelete().clicked();
  confirm = dialogButton("EXCLUIR EM LOTE");
  ASSERT_NE(confirm, nullptr);
  // The button is looked up before the pop, because the lookup goes through the screen that is
  // about to close. Pumping before the click lets the console finish closing, so the delete really
  // starts without its tab.
  shell->navigator().pop();
  test::pumpPending();
  confirm->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsMade("POST", "/api/b2b/videos/batch-delete").size() == 3; }));
  EXPECT_EQ(Json::parse(requestsMade("POST", "/api/b2b/videos/batch-delete").back().body), (Json{{"videoIds", {"B"}}}));
  // That nothing is said can be checked only after the reply has had its chance to arrive, hence
  // the round trip and the pump first.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

// Flag changes go out as a whole access record, so a toggle must carry along the audience, due
// date and prerequisite that it does not change.
TEST_F(VideosTabTest, FlagTogglesKeepPrerequisiteAndReportRefusals) {
  // The slash in the id checks path encoding: "v/1" has to arrive as "v%2F1", or it would be read
  // as two path segments.
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "v/1"},
                                             {"titulo", "Aula"},
                                             {"restrictedToUsers", {"u1", "u2", "u3"}},
                                             {"targetedRegions", {"Sul", "Norte"}},
                                             {"prerequisiteVideoId", "p1"},
                                             {"dueDate", "2030-01-01T10:00:00Z"}}}));
  VideoRow& first = row(tab, 0);
  EXPECT_EQ(first.titleText(), "Aula");
  EXPECT_EQ(first.audienceText(), "3 usuários, 2 regiões");
  ASSERT_NE(first.actionButton("remind"), nullptr);

  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, Json{{"message", "ok"}}));
  const size_t reads = requestsTo("GET", "/videos");
  first.actionButton("comments")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") > reads; }));
  const auto patches = requestsMade("PATCH", "/api/b2b/video-access/");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].path, "/api/b2b/video-access/v%2F1");
  const Json body = Json::parse(patches[0].body);
  // The record names neither flag, so both count as true and the press turns comments to false
  // while visibility stays true. The date comes back with milliseconds added. Json is
  // ordered_json, which compares objects as sequences, so the order of the keys is checked too.
  EXPECT_EQ(body, (Json{{"restrictedToUsers", {"u1", "u2", "u3"}},
                        {"dueDate", "2030-01-01T10:00:00.000Z"},
                        {"prerequisiteVideoId", "p1"},
                        {"allowComments", false},
                        {"isVisible", true}}));
  EXPECT_FALSE(patches[0].header("x-api-key"));

  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(403, Json{{"error", "Sem permissão."}}));
  row(tab, 0).actionButton("visibility")->clicked();
  ASSERT_TRUE(sawSnack("Erro ao atualizar: Sem permissão."));
}

// A toggle sends the stored prerequisite back as the backend keeps it: a
// numeric id as its digits, never as none (which would clear it). One it
// cannot send back unchanged stops the toggle.
TEST_F(VideosTabTest, AToggleSendsTheStoredPrerequisiteBackUnchanged) {
  struct Case {
    const char* id;
    Json stored;               // discarded: the key is absent
    std::optional<Json> sent;  // none: refused, nothing sent
  };
  // Null is a case of its own, so a missing key needs another marker.
  const Json absent = Json::value_t::discarded;
  // Whole numbers must become the same digits. 18446744073709551615 is the largest unsigned 64-bit
  // value and would not survive a signed conversion. Null and a missing key both mean no
  // prerequisite and are sent as null, whereas a fraction or an object is refused.
  const std::vector<Case> cases = {
      {"text", "p1", Json("p1")},       {"number", 12, Json("12")},
      {"negative", -7, Json("-7")},     {"beyond-int64", 18446744073709551615ull, Json("18446744073709551615")},
      {"null", nullptr, Json(nullptr)}, {"absent", absent, Json(nullptr)},
      {"fraction", 1.5, std::nullopt},  {"object", Json{{"_id", "p1"}}, std::nullopt},
  };
  Json videos = Json::array();
  for (const Case& c : cases) {
    Json video{{"public_id", c.id}, {"titulo", c.id}};
    if (!c.stored.is_discarded()) video["prerequisiteVideoId"] = c.stored;
    videos.push_back(video);
  }
  VideosTab& tab = openLibrary(videos);
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, Json{{"message", "ok"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Rows are sorted by title, not in the order of the cases, so the row index is looked up by id
    // on each turn.
    const std::vector<std::string> ids = listedIds(tab);
    const auto at = std::find(ids.begin(), ids.end(), c.id);
    ASSERT_NE(at, ids.end());
    const size_t sent = requestsMade("PATCH", "/api/b2b/video-access/").size();
    row(tab, size_t(at - ids.begin())).actionButton("comments")->clicked();
    if (!c.sent) {
      ASSERT_TRUE(sawSnack("Erro ao atualizar: pré-requisito inválido"));
      // Gives a request sent by mistake time to be recorded before the count is compared.
      backend.roundTrip();
      EXPECT_EQ(requestsMade("PATCH", "/api/b2b/video-access/").size(), sent);
      continue;
    }
    ASSERT_TRUE(test::pumpUntil([&] { return requestsMade("PATCH", "/api/b2b/video-access/").size() == sent + 1; }));
    const Json body = Json::parse(requestsMade("PATCH", "/api/b2b/video-access/").back().body);
    // Needed before the comparison: operator[] on a missing key would insert null, and the cases
    // that expect null would then pass though nothing was sent.
    ASSERT_TRUE(body.contains("prerequisiteVideoId"));
    EXPECT_EQ(body["prerequisiteVideoId"], *c.sent);
  }
}

// The last save is pressed after the console went: the dialog still ends
// its wait and closes, the list is read again, nothing is said.
TEST_F(VideosTabTest, DetailsEditorSendsCleanTagsKeepsADuplicateTitleAndOutlivesTheTab) {
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "v1"}, {"titulo", "Aula"}, {"tags", {"x"}}}}));
  backend.on("PATCH", "/api/b2b/video/:id/details", Reply::json(409, Json{{"error", "DUPLICATE_TITLE"}}));
  row(tab, 0).actionButton("edit")->clicked();
  // Waits for the dialog as well, so the entries read next are there.
  ASSERT_NE(dialogButton("Salvar"), nullptr);
  auto entries = dialogEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]->get_text(), "x");
  entries[0]->set_text("  Aula nova ");
  // Tags are split at commas, trimmed, and blank pieces dropped, which leaves "a" and "b". The
  // title is trimmed only in the request; after a refusal the field still holds what was typed.
  entries[1]->set_text(" , a ,, b ,");
  dialogButton("Salvar")->clicked();
  ASSERT_TRUE(sawSnack("Já existe um vídeo com este título. Por favor, escolha um título único."));
  const auto patches = requestsMade("PATCH", "/api/b2b/video/");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(Json::parse(patches[0].body), (Json{{"titulo", "Aula nova"}, {"tags", {"a", "b"}}}));
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(dialogEntries()[0]->get_text(), "  Aula nova ");

  backend.on("PATCH", "/api/b2b/video/:id/details", Reply::json(200, Json{{"message", "ok"}}));
  const size_t reads = requestsTo("GET", "/videos");
  // Save is insensitive while a request runs, so the second press has to wait for it to be enabled
  // again.
  ASSERT_TRUE(test::pumpUntil([&] { return dialogButton("Salvar")->is_sensitive(); }));
  dialogButton("Salvar")->clicked();
  ASSERT_TRUE(sawSnack("Vídeo atualizado com sucesso"));
  EXPECT_TRUE(test::pumpUntil([&] { return !dialogOpen() && requestsTo("GET", "/videos") > reads; }));

  row(tab, 0).actionButton("edit")->clicked();
  Gtk::Button* save = dialogButton("Salvar");
  ASSERT_NE(save, nullptr);
  shell->navigator().pop();
  test::pumpPending();
  // Counted after the pop, so that only a read caused by this save can raise the number.
  const size_t later = requestsTo("GET", "/videos");
  save->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsMade("PATCH", "/api/b2b/video/").size() == 3; }));
  // The overlay is asked through the shell here, as the screen that dialogOpen follows is gone.
  EXPECT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0 && requestsTo("GET", "/videos") > later; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

// A delete pressed after the console went still closes its dialog and
// drops the row from the console's list, silently.
TEST_F(VideosTabTest, SingleDeleteSaysWhenItFailsAndOutlivesTheTab) {
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "v1"}, {"titulo", "Aula"}}}));
  // Unlike the details editor, this dialog closes on failure too: the snack bar tells the outcome
  // and the video stays in the list.
  backend.on("DELETE", "/videos/:id", Reply::json(500, Json{{"error", "x"}}));
  row(tab, 0).actionButton("delete")->clicked();
  ASSERT_NE(dialogButton("REMOVER"), nullptr);
  dialogButton("REMOVER")->clicked();
  ASSERT_TRUE(sawSnack("Não foi possível excluir o vídeo."));
  EXPECT_TRUE(test::pumpUntil([&] { return !dialogOpen(); }));
  EXPECT_EQ(tab.totalText(), "1");

  backend.on("DELETE", "/videos/:id", Reply::json(200, Json{{"message", "ok"}}));
  // The list is emptied along with the delete, so a read made afterwards agrees with it and does
  // not bring the row back.
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  row(tab, 0).actionButton("delete")->clicked();
  Gtk::Button* remove = dialogButton("REMOVER");
  ASSERT_NE(remove, nullptr);
  shell->navigator().pop();
  test::pumpPending();
  remove->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsMade("DELETE", "/videos/v1").size() == 2; }));
  EXPECT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0 && provider().videos().empty(); }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

// Uses an id with a slash for the export and a video with a due date for the reminder, and checks
// for each both the request and the message shown.
TEST_F(VideosTabTest, ScormExportAndReminderEncodeTheIdAndReportTheOutcome) {
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "a/b"}, {"titulo", "Aula"}, {"dueDate", nullptr}},
                                            {{"public_id", "c"}, {"titulo", "Beta"}, {"dueDate", "2030-05-01"}}}));
  EXPECT_EQ(row(tab, 0).actionButton("remind"), nullptr) << "no reminder without a due date";
  // Its place stays, so both rows' icons line up.
  ASSERT_TRUE(test::pumpUntil([&] { return row(tab, 1).actionButton("delete")->get_allocated_width() > 1; }));
  // Each offset is measured from its own row's edge, so the two can be compared directly. GTK
  // gives a widget without an allocation a width of 1, which is why the wait above asks for more.
  int x0 = 0, x1 = 0, y = 0;
  ASSERT_TRUE(row(tab, 0).actionButton("delete")->translate_coordinates(row(tab, 0), 0, 0, x0, y));
  ASSERT_TRUE(row(tab, 1).actionButton("delete")->translate_coordinates(row(tab, 1), 0, 0, x1, y));
  EXPECT_EQ(x0, x1);

  // The length is explicit because the text holds a zero byte, where a plain C string would end.
  // The 14 bytes are two letters, four escaped bytes, seven characters and the closing zero. They
  // must reach the file unchanged, though they are not valid UTF-8.
  std::string zip("PK\x03\x04\x00\xff binary", 14);
  backend.on("GET", "/api/scorm/export/:id", Reply::bytes(200, zip, std::string("application/zip")));
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("scorm-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto target = dir / "pacote.zip";
  chooser->queueAnswer(target);
  row(tab, 0).actionButton("export")->clicked();
  ASSERT_TRUE(sawSnack("Pacote SCORM exportado com sucesso!"));
  EXPECT_EQ(requestsMade("GET", "/api/scorm/export/").back().path, "/api/scorm/export/a%2Fb");
  ASSERT_EQ(chooser->saveRequests().size(), 1u);
  EXPECT_EQ(chooser->saveRequests()[0].suggestedName, "scorm_a_b.zip");
  EXPECT_EQ(chooser->saveRequests()[0].title, "Exportar SCORM");
  std::ifstream file(target, std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), zip);
  std::filesystem::remove_all(dir);

  chooser->queueCancel();
  row(tab, 0).actionButton("export")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->saveRequests().size() == 2; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing()) << "a cancelled export says nothing";

  backend.on("GET", "/api/scorm/export/:id", Reply::json(404, Json{{"error", "x"}}));
  row(tab, 0).actionButton("export")->clicked();
  ASSERT_TRUE(sawSnack("Erro ao exportar SCORM: 404"));
  // The user is asked for a place only after the download succeeds, so the 404 leaves the count at
  // the two earlier requests.
  EXPECT_EQ(chooser->saveRequests().size(), 2u);

  // A reply without "sent" is reported as zero users, not as an error.
  backend.on("POST", "/api/b2b/video-remind/:id", Reply::json(200, Json::object()));
  row(tab, 1).actionButton("remind")->clicked();
  ASSERT_TRUE(sawSnack("Lembretes enviados para 0 usuários."));
  backend.on("POST", "/api/b2b/video-remind/:id", Reply::json(200, Json{{"sent", 3}}));
  row(tab, 1).actionButton("remind")->clicked();
  ASSERT_TRUE(sawSnack("Lembretes enviados para 3 usuários."));
  backend.on("POST", "/api/b2b/video-remind/:id", Reply::json(500, Json::object()));
  row(tab, 1).actionButton("remind")->clicked();
  ASSERT_TRUE(sawSnack("Erro ao enviar lembretes: 500"));
  const auto reminders = requestsMade("POST", "/api/b2b/video-remind/");
  ASSERT_EQ(reminders.size(), 3u);
  EXPECT_EQ(reminders[0].path, "/api/b2b/video-remind/c");
  EXPECT_TRUE(reminders[0].body.empty());
}

// Rows go with the console and their thumbnails with them, also while the
// pictures are still on their way: the late replies find nothing to draw on.
TEST_F(VideosTabTest, ClosingTheConsoleTakesTheRowsThumbnailsWithIt) {
  // These requests stay open until answerHeld, which keeps the pictures loading while the console
  // closes.
  backend.on("GET", "/thumbs/:name", Reply::never());
  Json videos = threeVideos();
  for (auto& video : videos) {
    const std::string id = video["public_id"];
    video["url"] = backend.baseUrl() + "/v/" + id + ".mp4";
    video["thumbnailUrl"] = backend.baseUrl() + "/thumbs/" + id + ".jpg";
  }
  VideosTab& tab = openLibrary(videos);
  int alive = 0;
  std::function<void(Gtk::Widget&)> watch = [&](Gtk::Widget& widget) {
    if (auto* image = dynamic_cast<AppNetworkImage*>(&widget)) {
      ++alive;
      // A weak reference does not keep the image alive; GObject calls the function when the image
      // is disposed of. `alive` thus counts the images still there and must outlast them.
      g_object_weak_ref(
          G_OBJECT(image->gobj()), [](gpointer count, GObject*) { --*static_cast<int*>(count); }, &alive);
    } else if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) watch(*child);
    }
  };
  for (std::size_t i = 0; i < videos.size(); ++i) watch(row(tab, i));
  ASSERT_EQ(alive, 3);
  // All three pictures must be under way before the pop, or the late replies would not be put to
  // the test.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsMade("GET", "/thumbs/").size() == 3; }));

  shell->navigator().pop();
  EXPECT_TRUE(test::pumpUntil([&] { return alive == 0; })) << alive << " thumbnails outlived their rows";
  // No check follows: the replies only have to be handled without reaching a destroyed image.
  backend.answerHeld(Reply::text(404, "gone"));
  backend.roundTrip();
  test::pumpPending();
}

// Tests both sides of the limit: at 600 each action is an icon in the row, at 599 the row has a
// menu instead.
TEST_F(VideosTabTest, NarrowWindowsShowTheMenuWideOnesTheIcons) {
  VideosTab& wideTab = openLibrary(Json::array({{{"public_id", "v1"}, {"titulo", "Aula"}}}));
  ASSERT_TRUE(resize(*screen_, 600));
  EXPECT_TRUE(test::pumpUntil([&] { return !wideTab.refreshPending() && wideTab.rowAt(0); }));
  EXPECT_NE(row(wideTab, 0).actionButton("comments"), nullptr);
  EXPECT_EQ(row(wideTab, 0).menuButton(), nullptr);

  ASSERT_TRUE(resize(*screen_, 599));
  // The narrow layout has a tab object of its own, so it is fetched again from the narrow page and
  // the wide one is left alone.
  VideosTab* narrow = nullptr;
  const auto keys = screen_->narrowTabKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "tabContent") screen_->narrowTab(static_cast<int>(i))->clicked();
  }
  ASSERT_TRUE(test::pumpUntil([&] {
    narrow = dynamic_cast<VideosTab*>(screen_->narrowPage());
    return narrow && !narrow->refreshPending() && narrow->rowAt(0);
  }));
  VideoRow& menuRow = *narrow->rowAt(0);
  EXPECT_EQ(menuRow.actionButton("comments"), nullptr);
  ASSERT_NE(menuRow.menuButton(), nullptr);
  EXPECT_EQ(menuRow.menuItem("remind"), nullptr);
  ASSERT_NE(menuRow.menuItem("export"), nullptr);
  backend.on("GET", "/api/scorm/export/:id", Reply::json(404, Json::object()));
  // The menu item leads to the same export as the icon, with the same error text.
  menuRow.menuItem("export")->activate();
  ASSERT_TRUE(sawSnack("Erro ao exportar SCORM: 404"));
}

// A question as the backend stores it, with four fixed options. `correct` is not checked, so a
// test can ask for an index such as 4 that no option has.
Json storedQuestion(const std::string& text, int correct = 0) {
  return Json{{"text", text}, {"options", {"a", "b", "c", "d"}}, {"correctIndex", correct}};
}

// Covers a quiz with fewer questions than the editor's three cards, one with more, one that cannot
// be loaded and one that is missing.
TEST_F(VideosTabTest, QuizEditorSavesThreeShownQuestionsAndKeepsTheRest) {
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "q1"}, {"titulo", "Um"}, {"hasQuiz", true}},
                                            {{"public_id", "q5"}, {"titulo", "Cinco"}, {"hasQuiz", true}},
                                            {{"public_id", "q0"}, {"titulo", "Zero"}, {"hasQuiz", true}}}));
  // Keeps the backend's order, so rows 0, 1 and 2 are q1, q5 and q0. By title, "Cinco" would come
  // first.
  tab.sortBox().set_active_id("newest");
  ASSERT_TRUE(test::pumpUntil([&] { return !tab.refreshPending(); }));
  backend.on("PUT", "/api/b2b/quiz/:id", Reply::json(200, Json{{"message", "ok"}}));

  // One stored question: three cards, the blank ones must be filled.
  backend.on("GET", "/api/b2b/quiz/q1/admin", Reply::json(200, Json{{"questions", {storedQuestion("Só uma", 2)}}}));
  QuizEditorDialog* editor = openQuiz(tab, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->questionEntry(0).get_text(), "Só uma");
  EXPECT_TRUE(editor->correctButton(0, 2).get_active());
  EXPECT_EQ(editor->questionEntry(1).get_text(), "");
  // A blank card starts with its first option marked, so only its texts are left to fill in.
  EXPECT_TRUE(editor->correctButton(1, 0).get_active());
  ASSERT_NE(editor->removeButton(), nullptr);
  editor->saveButton().clicked();
  ASSERT_TRUE(sawSnack("Preencha todas as perguntas e opções."));
  fill(*editor, 1);
  fill(*editor, 2);
  editor->correctButton(2, 3).set_active(true);
  const size_t reads = requestsTo("GET", "/videos");
  editor->saveButton().clicked();
  ASSERT_TRUE(sawSnack("Quiz salvo com sucesso!"));
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") > reads && !dialogOpen(); }));
  auto puts = requestsMade("PUT", "/api/b2b/quiz/");
  ASSERT_EQ(puts.size(), 1u);
  Json sent = Json::parse(puts[0].body)["questions"];
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], storedQuestion("Só uma", 2));
  EXPECT_EQ(sent[2]["correctIndex"], 3);

  // Five stored, the fifth blank: it is not shown, so it does not block, and
  // goes back unchanged; a shown index outside 0-3 is refused.
  backend.on("GET", "/api/b2b/quiz/q5/admin",
             Reply::json(200, Json{{"questions",
                                    {storedQuestion("1", 4), storedQuestion("2"), storedQuestion("3"),
                                     storedQuestion("4", 1), Json{{"text", ""}, {"options", {"", "", "", ""}}}}}}));
  editor = openQuiz(tab, 1);
  ASSERT_NE(editor, nullptr);
  // The stored index 4 matches none of the four buttons, so the first card has no answer marked
  // and the save stops before any request.
  editor->saveButton().clicked();
  ASSERT_TRUE(sawSnack("Marque a opção correta de cada pergunta."));
  EXPECT_EQ(requestsMade("PUT", "/api/b2b/quiz/").size(), 1u);
  editor->correctButton(0, 1).set_active(true);
  editor->saveButton().clicked();
  ASSERT_TRUE(sawSnack("Quiz salvo com sucesso!"));
  ASSERT_EQ(requestsMade("PUT", "/api/b2b/quiz/").size(), 2u);
  sent = Json::parse(requestsMade("PUT", "/api/b2b/quiz/")[1].body)["questions"];
  // The three shown questions are followed by the two that were not, so saving does not shorten
  // the stored quiz.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[3], storedQuestion("4", 1));
  EXPECT_EQ(sent[4]["text"], "");
  ASSERT_TRUE(test::pumpUntil([&] { return !dialogOpen(); }));

  // A stored quiz that cannot be read opens nothing; one the backend does
  // not have (a stale flag) opens blank, and can be made again.
  backend.on("GET", "/api/b2b/quiz/q0/admin", Reply::json(500, Json{{"error", "x"}}));
  // Pressed directly, since openQuiz would wait for an editor that does not come.
  row(tab, 2).actionButton("quiz")->clicked();
  ASSERT_TRUE(sawSnack("Não foi possível carregar o quiz deste vídeo."));
  EXPECT_FALSE(dialogOpen());
  backend.on("GET", "/api/b2b/quiz/q0/admin", Reply::json(404, Json{{"error", "Quiz not found"}}));
  editor = openQuiz(tab, 2);
  ASSERT_NE(editor, nullptr);
  for (int q = 0; q < QuizEditorDialog::kShown; ++q) {
    EXPECT_EQ(editor->questionEntry(q).get_text(), "");
    EXPECT_TRUE(editor->correctButton(q, 0).get_active());
  }
  for (int q = 0; q < QuizEditorDialog::kShown; ++q) fill(*editor, q);
  editor->saveButton().clicked();
  ASSERT_TRUE(sawSnack("Quiz salvo com sucesso!"));
  EXPECT_EQ(Json::parse(requestsMade("PUT", "/api/b2b/quiz/q0").at(0).body)["questions"].size(), 3u);
}

// The editor speaks the language above it, not the fallback it would read
// before it is placed, and follows a change while it is open.
TEST_F(VideosTabTest, QuizEditorSpeaksTheUsersLanguage) {
  language->setLocale(Locale("en"));
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "q1"}, {"titulo", "Um"}, {"hasQuiz", true}}}));
  backend.on("GET", "/api/b2b/quiz/q1/admin", Reply::json(200, Json{{"questions", Json::array()}}));
  QuizEditorDialog* editor = openQuiz(tab, 0);
  ASSERT_NE(editor, nullptr);
  // The first case is the language the editor opened in; the second switches while it is open.
  struct Case {
    const char* locale;
    const char* title;
    const char* question;
    const char* cancel;
    const char* remove;
  } cases[] = {
      {"en", "Configure Quiz (3 Questions)", "Question 2", "Cancel", "Remove Quiz"},
      {"es", "Configurar Cuestionario (3 Preguntas)", "Pregunta 2", "Cancelar", "Eliminar Cuestionario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    language->setLocale(Locale(c.locale));
    // The labels change some time after the locale does, so one of them is waited for and the rest
    // are then read at once.
    ASSERT_TRUE(test::pumpUntil([&] { return shows(*editor, c.question); }));
    EXPECT_TRUE(shows(*editor, c.title));
    // The accessible name is what a screen reader speaks, so it is checked apart from the visible
    // text. Cards are indexed from 0 but numbered from 1, so index 1 is "Question 2".
    EXPECT_EQ(editor->questionEntry(1).get_accessible()->get_name(), c.question);
    EXPECT_EQ(editor->cancelButton().get_label(), c.cancel);
    ASSERT_NE(editor->removeButton(), nullptr);
    EXPECT_EQ(editor->removeButton()->get_label(), c.remove);
    EXPECT_EQ(editor->removeButton()->get_accessible()->get_name(), c.remove);
  }
}

TEST_F(VideosTabTest, QuizEditorGeneratesImportsAndRemoves) {
  VideosTab& tab = openLibrary(Json::array({{{"public_id", "q1"}, {"titulo", "Um"}, {"hasQuiz", true}}}));
  backend.on("GET", "/api/b2b/quiz/q1/admin",
             Reply::json(200, Json{{"questions", {storedQuestion("A"), storedQuestion("B"), storedQuestion("C")}}}));
  QuizEditorDialog* editor = openQuiz(tab, 0);
  ASSERT_NE(editor, nullptr);

  // Two questions come back for three cards: they replace the first two, and the third keeps "C".
  backend.on("POST", "/api/b2b/quiz/q1/generate",
             Reply::json(200, Json{{"questions", {storedQuestion("G1", 1), storedQuestion("G2", 2)}}}));
  editor->aiButton().clicked();
  ASSERT_TRUE(sawSnack("Quiz gerado com IA com sucesso!"));
  EXPECT_EQ(editor->questionEntry(0).get_text(), "G1");
  EXPECT_EQ(editor->questionEntry(1).get_text(), "G2");
  EXPECT_EQ(editor->questionEntry(2).get_text(), "C");
  EXPECT_TRUE(editor->correctButton(1, 2).get_active());

  const auto dir = std::filesystem::temp_directory_path() / ("quiz-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // One question per line: the text, four options, then the correct index counted from 0, so 3
  // marks "z". The unnamed stream closes at the end of the statement, which puts the content on
  // disk before the import reads it.
  std::ofstream(dir / "quiz.csv") << "Importada;w;x;y;z;3\n";
  chooser->queueAnswer(dir / "quiz.csv");
  editor->importButton().clicked();
  ASSERT_TRUE(sawSnack("Importação concluída!"));
  EXPECT_EQ(editor->questionEntry(0).get_text(), "Importada");
  EXPECT_TRUE(editor->correctButton(0, 3).get_active());
  EXPECT_EQ(editor->questionEntry(1).get_text(), "G2");
  std::ofstream(dir / "ruim.json") << "{\"text\": \"x\"}";
  chooser->queueAnswer(dir / "ruim.json");
  editor->importButton().clicked();
  // Only the start of the message is fixed here, so this compares the prefix and then hides the
  // bar itself, as sawSnack would, to let the next one show.
  ASSERT_TRUE(test::pumpUntil([&] {
    return shell->messenger().isShowing() && shell->messenger().currentText().rfind("Erro ao importar: ", 0) == 0;
  }));
  shell->messenger().hideCurrentSnackBar();
  EXPECT_EQ(editor->questionEntry(0).get_text(), "Importada");
  std::filesystem::remove_all(dir);

  backend.on("DELETE", "/api/b2b/quiz/q1", Reply::json(200, Json{{"message", "ok"}}));
  const size_t reads = requestsTo("GET", "/videos");
  // This opens a confirmation above the editor, and dialogButton looks only in the dialog on top.
  // The wait at the end needs both of them closed, since dialogOpen counts every modal.
  editor->removeButton()->clicked();
  Gtk::Button* confirm = dialogButton("REMOVER");
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  ASSERT_TRUE(sawSnack("Quiz removido com sucesso!"));
  EXPECT_EQ(requestsMade("DELETE", "/api/b2b/quiz/q1").size(), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") > reads && !dialogOpen(); }));
}

}  // namespace
}  // namespace quorlen::app
