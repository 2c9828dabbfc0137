/*
 * Drives the pending sign-offs tab and its evaluation dialog against a scripted test backend. A
 * reply is registered before the step that needs it, then the manager signs in and the tab is
 * shown, which starts the first read. From there a test presses a card's button, works the dialog
 * that opens over the tab, and judges the result by the texts on screen and the requests the
 * backend recorded. Reloads are measured against a count taken just before the action.
 */
#include <atk/atk.h>
#include <atkmm/object.h>

#include "app/console_content/ojt_evaluation_dialog.h"
#include "app/console_content/ojt_evaluations_tab.h"
#include "app/core/l10n/localization_scope.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// p1 has a full name, department, region and track title, p2 just a username, so one list covers
// both a filled card and the fallbacks.
Json twoSignoffs() {
  return Json::array({
      {{"_id", "p1"},
       {"userId", {{"fullName", "Bruno Lima"}, {"department", "Vendas"}, {"region", "Sul"}}},
       {"trackId", {{"title", "Segurança"}}}},
      {{"_id", "p2"}, {"userId", {{"username", "eva"}}}},
  });
}

// The node of `widget`'s accessible tree whose accessible id is `id`.
AtkObject* accessibleWithId(AtkObject* node, const std::string& id) {
  const char* own = atk_object_get_accessible_id(node);
  if (own && id == own) return node;
  const int count = atk_object_get_n_accessible_children(node);
  for (int i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(node, i);
    if (!child) continue;
    AtkObject* found = accessibleWithId(child, id);
    // Atk hands out the child with a reference the caller owns, so it is released before the
    // result goes up. The returned node is borrowed, which is enough for the null checks made on
    // it here.
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

class OjtEvaluationsTabTest : public ContentTabsTest {
 protected:
  // Returns once the backend has seen the read, which can be before a card exists, so callers
  // still wait for the widget they need.
  OjtEvaluationsTab& showSignoffs(Reply reply) {
    backend.on("GET", "/api/b2b/tracks/pending-signoffs", std::move(reply));
    signIn(kManager);
    OjtEvaluationsTab& tab = show(std::make_unique<OjtEvaluationsTab>());
    EXPECT_TRUE(test::pumpUntil([&] { return requestsTo("/api/b2b/tracks/pending-signoffs") > 0; }));
    return tab;
  }

  // EXPECT is used because gtest's ASSERT macros do not compile in a function that returns a
  // value.
  OjtEvaluationDialog& evaluate(OjtEvaluationsTab& tab, const std::string& id) {
    EXPECT_TRUE(test::pumpUntil([&] { return named(tab, "btn_evaluate_" + id) != nullptr; }));
    dynamic_cast<Gtk::Button*>(named(tab, "btn_evaluate_" + id))->clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return dynamic_cast<OjtEvaluationDialog*>(topModal()) != nullptr; }));
    return *dynamic_cast<OjtEvaluationDialog*>(topModal());
  }
};

// Cards with their defaults; the keyed controls are found by their
// accessible ids, as automation finds them.
TEST_F(OjtEvaluationsTabTest, CardsShowDefaultsAndCarryTheirKeys) {
  OjtEvaluationsTab& tab = showSignoffs(Reply::json(200, twoSignoffs()));
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "ojt_card_p2") != nullptr; }));
  EXPECT_TRUE(shows(tab, "2 Pendentes"));
  Gtk::Widget& second = *named(tab, "ojt_card_p2");
  // p2 lacks a full name, track title, department and region: the username stands in for the
  // first, fixed texts for the rest.
  for (const char* text : {"eva", "Trilha", "Geral", "N/A"}) EXPECT_TRUE(shows(second, text)) << text;
  AtkObject* root = window.get_accessible()->gobj();
  for (const char* id : {"ojt_card_p1", "btn_evaluate_p1", "ojt_card_p2", "btn_evaluate_p2"}) {
    EXPECT_NE(accessibleWithId(root, id), nullptr) << id;
  }
  evaluate(tab, "p1");
  // The search starts at the window's root again, so the open dialog must hang in the same
  // accessible tree as the cards.
  for (const char* id : {"radio_approve", "radio_reject", "txt_ojt_notes", "btn_confirm_eval"}) {
    EXPECT_NE(accessibleWithId(window.get_accessible()->gobj(), id), nullptr) << id;
  }
}

// " ok " approved: the trimmed notes, then the list is read again and the
// success text shows. A rejection without notes sends nothing.
TEST_F(OjtEvaluationsTabTest, ConfirmSendsTrimmedNotesAndRejectNeedsThem) {
  backend.on("POST", "/api/b2b/tracks/progress/:id/signoff", Reply::json(200, Json{{"ok", true}}));
  OjtEvaluationsTab& tab = showSignoffs(Reply::json(200, twoSignoffs()));

  OjtEvaluationDialog& rejecting = evaluate(tab, "p1");
  rejecting.choose(false);
  // The no-break space between two plain ones checks that notes made of either kind count as
  // blank.
  rejecting.notes().setText(" \u00a0 ");
  rejecting.confirm();
  ASSERT_TRUE(snackShows("Por favor, insira o motivo da reprovação nas observações."));
  EXPECT_EQ(topModal(), &rejecting);
  rejecting.cancelButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 0; }));
  // Without this the warning could still be up when the approval's text is awaited.
  shell->messenger().clearSnackBars();

  const size_t reads = requestsTo("/api/b2b/tracks/pending-signoffs");
  OjtEvaluationDialog& approving = evaluate(tab, "p1");
  EXPECT_TRUE(approving.approveChosen());
  approving.choose(false);
  approving.choose(true);
  approving.notes().setText(" ok ");
  approving.confirmButton().clicked();
  ASSERT_TRUE(snackShows("Homologação registrada com sucesso! Certificado Digital emitido para o colaborador."));
  EXPECT_EQ(requestsTo("/api/b2b/tracks/pending-signoffs"), reads + 1);
  // Counts over the whole test, so a total of one also proves that the rejection without notes
  // sent nothing.
  size_t posts = 0;
  for (const auto& request : backend.requests()) {
    if (request.method != "POST" || !request.path.ends_with("/signoff")) continue;
    ++posts;
    EXPECT_EQ(request.path, "/api/b2b/tracks/progress/p1/signoff");
    EXPECT_EQ(request.json(), (Json{{"approved", true}, {"notes", "ok"}}));
  }
  EXPECT_EQ(posts, 1u);
}

// A refused sign-off keeps the card and says so in the active language.
TEST_F(OjtEvaluationsTabTest, AFailedSignoffKeepsTheCardInEnglish) {
  language->setLocale(Locale("en"));
  backend.on("POST", "/api/b2b/tracks/progress/:id/signoff", Reply::json(500, Json{{"error", "x"}}));
  OjtEvaluationsTab& tab = showSignoffs(Reply::json(200, twoSignoffs()));
  OjtEvaluationDialog& dialog = evaluate(tab, "p2");
  // Approval is the dialog's preset choice, so this sends a request without notes and meets the
  // 500.
  dialog.confirm();
  ASSERT_TRUE(snackShows("Error registering evaluation."));
  EXPECT_NE(named(tab, "ojt_card_p2"), nullptr);
}

// A failed or refused first load shows the failure and a retry instead of
// "all up to date"; the retry reads again.
TEST_F(OjtEvaluationsTabTest, AFailedFirstLoadShowsTheFailureAndRetries) {
  struct Case {
    const char* name;
    const char* email;
    int status;
  };
  for (const Case& c : {Case{"server error", kManager, 500}, Case{"learner", kB2bUser, 403}}) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/b2b/tracks/pending-signoffs", Reply::json(c.status, Json{{"error", "x"}}));
    signIn(c.email);
    OjtEvaluationsTab& tab = show(std::make_unique<OjtEvaluationsTab>());
    ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "ojt_load_failed") != nullptr; }));
    EXPECT_FALSE(shows(tab, "Tudo em dia!"));
    EXPECT_TRUE(shows(tab, "Erro ao buscar homologações pendentes: status " + std::to_string(c.status)));
    const size_t before = requestsTo("/api/b2b/tracks/pending-signoffs");
    // The good reply replaces the failing one before the press, so the retry reads an empty list
    // and the count grows by exactly one.
    backend.on("GET", "/api/b2b/tracks/pending-signoffs", Reply::json(200, Json::array()));
    button(tab, "Tentar Novamente")->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shows(tab, "Tudo em dia!"); }));
    EXPECT_EQ(requestsTo("/api/b2b/tracks/pending-signoffs"), before + 1);
    shell->navigator().pop();
    test::pumpPending();
  }
}

}  // namespace
}  // namespace quorlen::app
