/*
 * Drives the curator's draft list from sign-in to the requests it sends. A test puts answers on
 * the scripted backend, opens the list, presses buttons and compares the widgets with the recorded
 * requests. Routes are set before the action that needs them. The screen changes once the event
 * loop has run, so checks follow a pump or settle(), except where an immediate effect is the
 * point. The cases go from odd records through rejection, failed loads and reviewing to a change
 * of user.
 */
#include "app/creation/ai_curator_dashboard_screen.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/creation/ai_draft_edit_screen.h"
#include "tests/ui/curation/curator_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

class CuratorDashboardTest : public CuratorTest {
 protected:
  ui::OverlayHost& host() { return *ui::OverlayHost::of(*shell); }

  // Opens the reject dialog of card `index` and types `reason`.
  void startRejecting(AiCuratorDashboardScreen& screen, size_t index, const std::string& reason) {
    // A fatal gtest assertion needs a function returning void and leaves that function alone:
    // after a failure here the calling test still runs on.
    ASSERT_LT(index, screen.cards().size());
    screen.cards()[index].reject->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return screen.rejectDialog().confirm != nullptr; }));
    screen.rejectDialog().reason->get_buffer()->set_text(reason);
  }

  // True for whatever message is showing, an earlier one included. A test that waits twice must
  // clear the first message in between, or the second wait ends at once.
  bool waitForMessage() {
    return test::pumpUntil([&] { return shell->messenger().isShowing(); });
  }
};

TEST_F(CuratorDashboardTest, CardsShowTitleDateAndQuizLine) {
  signIn(kManager);
  Json untitled = draft("d1", "x");
  untitled.erase("titulo");
  untitled["hasQuiz"] = true;
  Json textFlag = draft("d2", "<i>Segurança</i> em altura");
  // This is text, not a boolean: the string "true" must not count as the flag, so the card reads
  // "Sem Quiz".
  textFlag["hasQuiz"] = "true";
  // Shorter than a full date. "2026-12-01T10:20:30.000Z" shows as its first ten characters,
  // "2026-12-01", while these seven must come through whole.
  textFlag["createdAt"] = "2026-12";
  Json undated = draft("d3", "Integração");
  undated.erase("createdAt");
  Json nullDate = draft("d4", "Vendas");
  // A key holding null is still found by contains(), unlike the erased key of the draft before it;
  // both must leave the date out.
  nullDate["createdAt"] = nullptr;
  answerDrafts(Json::array({untitled, textFlag, undated, nullDate}));
  AiCuratorDashboardScreen& screen = openCurator();

  struct Expected {
    const char* title;
    const char* date;  // nullptr: no date shown
    const char* quizLine;
  };
  const Expected expected[] = {
      {"Vídeo sem título", "2026-12-01", "Inclui Quiz Gerado por IA"},
      {"<i>Segurança</i> em altura", "2026-12", "Sem Quiz"},
      {"Integração", nullptr, "Sem Quiz"},
      {"Vendas", nullptr, "Sem Quiz"},
  };
  ASSERT_EQ(screen.cards().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].title);
    const auto& card = screen.cards()[i];
    // A label given markup would return its text without the tags, so finding "<i>" here shows
    // that the title was set as plain text.
    EXPECT_EQ(card.title->get_text(), expected[i].title);
    EXPECT_EQ(card.date ? std::string(card.date->get_text()) : "", expected[i].date ? expected[i].date : "");
    EXPECT_EQ(card.quizLine->get_text(), expected[i].quizLine);
    EXPECT_EQ(card.reject->get_label(), "Rejeitar");
    EXPECT_EQ(card.review->get_label(), "Revisar & Publicar");
  }
  EXPECT_TRUE(shows(screen, "Rascunho IA"));
  EXPECT_NE(screen.pull(), nullptr);

  // The drafts are read with the bearer token only.
  const auto request = backend.requests().back();
  EXPECT_EQ(request.path, kDrafts);
  EXPECT_EQ(request.header("Authorization"), std::optional<std::string>("Bearer demo-token-b2b-mgr"));
  EXPECT_EQ(request.header("x-api-key"), std::nullopt);

  // French texts, rebuilt in place.
  language->setLocale(Locale("fr"));
  settle(screen);
  EXPECT_EQ(screen.cards()[0].quizLine->get_text(), "Comprend un Quiz Généré par IA");
  EXPECT_EQ(screen.cards()[1].quizLine->get_text(), "Sans Quiz");
  EXPECT_EQ(screen.cards()[0].review->get_label(), "Réviser & Publier");
  EXPECT_EQ(screen.cards()[0].title->get_text(), "Vídeo sem título");
}

TEST_F(CuratorDashboardTest, RejectingWithABlankReasonPostsAnEmptyBodyAndRemovesTheCard) {
  signIn(kManager);
  Json untitled = draft("d1", "x");
  untitled.erase("titulo");
  answerDrafts(Json::array({untitled, draft("d2", "Integração")}));
  AiCuratorDashboardScreen& screen = openCurator();

  // Space, tab, no-break space, space. U+00A0 is outside ASCII, so trimming ASCII white space
  // alone would leave it and send a reason.
  startRejecting(screen, 0, " \t\u00A0 ");
  EXPECT_EQ(screen.rejectDialog().quotedTitle->get_text(), "\"Vídeo sem título\"");
  EXPECT_TRUE(shows(*host().topContent(), "Informe o motivo da rejeição (opcional):"));
  backend.on("POST", "/api/b2b/ai-moderation/:id/reject", Reply::json(200, Json{{"message", "ok"}}));
  const size_t before = backend.requestCount();
  screen.rejectDialog().confirm->clicked();
  // No pump comes before this check: the dialog must close within the click, without waiting for
  // the reply.
  EXPECT_EQ(host().modalCount(), 0u);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(shell->messenger().currentText(), "Rascunho rejeitado. O criador será notificado.");
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::orange);
  settle(screen);
  ASSERT_EQ(screen.cards().size(), 1u);
  EXPECT_EQ(screen.cards()[0].title->get_text(), "Integração");

  // Exactly one more request means that the card went away without the list being read again.
  ASSERT_EQ(backend.requestCount(), before + 1);
  const auto request = backend.requests().back();
  EXPECT_EQ(request.path, "/api/b2b/ai-moderation/d1/reject");
  // A blank reason leaves the key out of the body altogether; it is not sent as "".
  EXPECT_EQ(request.json(), Json::object());
  EXPECT_EQ(request.header("x-api-key"), std::nullopt);

  // A reason is sent trimmed; rejecting the last draft shows the empty state.
  shell->messenger().clearSnackBars();
  startRejecting(screen, 0, "  Conteúdo incorreto na cena 2 \n");
  screen.rejectDialog().confirm->clicked();
  ASSERT_TRUE(waitForMessage());
  settle(screen);
  EXPECT_EQ(backend.requests().back().json(), Json({{"rejectionReason", "Conteúdo incorreto na cena 2"}}));
  EXPECT_TRUE(screen.cards().empty());
  ASSERT_NE(screen.emptyState(), nullptr);
  EXPECT_TRUE(shows(screen, "Nenhum rascunho aguardando curadoria."));
  EXPECT_TRUE(shows(screen, "Todos os vídeos gerados pela IA foram revisados!"));
  EXPECT_EQ(screen.pull(), nullptr);
}

TEST_F(CuratorDashboardTest, ARefusedRejectionKeepsTheCardAndCancelRejectsNothing) {
  signIn(kManager);
  // The slash is the point: unencoded, the path would be ".../a/b/reject", with two segments where
  // the route has one.
  answerDrafts(Json::array({draft("a/b", "Integração")}));
  AiCuratorDashboardScreen& screen = openCurator();

  // Cancel, Escape and a click outside reject nothing.
  const size_t before = backend.requestCount();
  startRejecting(screen, 0, "motivo");
  screen.rejectDialog().cancel->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host().modalCount() == 0; }));
  startRejecting(screen, 0, "motivo");
  ui::clickAt(*shell->topScrim(), 2, 2);
  ASSERT_TRUE(test::pumpUntil([&] { return host().modalCount() == 0; }));
  // Gives a stray rejection time to reach the backend; otherwise the count could match merely
  // because the request was still on its way.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);

  backend.on("POST", "/api/b2b/ai-moderation/:id/reject", Reply::json(500, Json{{"error", "boom"}}));
  startRejecting(screen, 0, "");
  screen.rejectDialog().confirm->clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(shell->messenger().currentText(), "Erro ao rejeitar rascunho.");
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  // The id travels as one encoded segment.
  EXPECT_EQ(backend.requests().back().path, "/api/b2b/ai-moderation/a%2Fb/reject");
  settle(screen);
  ASSERT_EQ(screen.cards().size(), 1u);
  EXPECT_EQ(screen.cards()[0].title->get_text(), "Integração");
}

TEST_F(CuratorDashboardTest, AFailedLoadShowsTheErrorAndItsRetryReloads) {
  signIn(kManager);
  backend.on("GET", kDrafts, Reply::json(500, Json{{"error", "boom"}}));
  AiCuratorDashboardScreen& screen = openCurator();
  // A failed load must not pass for an empty list: the curator would be told that everything had
  // been reviewed.
  EXPECT_EQ(screen.emptyState(), nullptr);
  ASSERT_NE(screen.failureLabel(), nullptr);
  EXPECT_EQ(screen.failureLabel()->get_text(), "Não foi possível carregar os rascunhos da IA.");
  EXPECT_FALSE(shows(screen, "Todos os vídeos gerados pela IA foram revisados!"));
  ASSERT_NE(screen.retryButton(), nullptr);
  EXPECT_EQ(screen.retryButton()->get_label(), "Tentar Novamente");

  language->setLocale(Locale("es"));
  settle(screen);
  EXPECT_EQ(screen.retryButton()->get_label(), "Intentar de nuevo");
  language->setLocale(Locale("pt"));
  settle(screen);

  answerDrafts(Json::array({draft("d1", "Integração")}));
  const size_t before = requestsTo(kDrafts);
  screen.retryButton()->clicked();
  // settle() alone could return before the reload has begun, since nothing is loading then. The
  // new request is therefore awaited first.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(kDrafts) > before; }));
  settle(screen);
  ASSERT_EQ(screen.cards().size(), 1u);
  EXPECT_EQ(screen.failureLabel(), nullptr);

  // Pulling past the top reloads; a failure then keeps the cards with the error line.
  backend.on("GET", kDrafts, Reply::json(503, Json::object()));
  ASSERT_NE(screen.pull(), nullptr);
  screen.pull()->refresh();
  // The count in before was taken ahead of the retry, which added one read. If it was 1, the retry
  // made it 2 and the pull must make it 3.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(kDrafts) > before + 1; }));
  settle(screen);
  ASSERT_EQ(screen.cards().size(), 1u);
  ASSERT_NE(screen.failureLabel(), nullptr);
  EXPECT_NE(screen.retryButton(), nullptr);
}

TEST_F(CuratorDashboardTest, TheReviewButtonOpensTheDraftOnItsOwnCopy) {
  signIn(kManager);
  Json record = draft("d1", "Integração");
  record["quiz"] = Json::array({{{"text", "Q1"}, {"options", {"a", "b"}}, {"correctIndex", 1}}});
  answerDrafts(Json::array({record}));
  AiCuratorDashboardScreen& screen = openCurator();
  screen.cards()[0].review->clicked();
  auto* review = dynamic_cast<AiDraftEditScreen*>(topPage());
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(review->draft(), record);
  // Typing changes the page's own copy. The holder's list must keep the record as loaded, or edits
  // abandoned on the page would remain in it.
  review->questionEditors()[0]->options[0]->set_text("changed");
  EXPECT_EQ(moderation().drafts()[0], record);
}

TEST_F(CuratorDashboardTest, AnotherUserSeesNoneOfTheFirstUsersDrafts) {
  // Each manager gets the drafts of their own company.
  backend.onHandler("GET", kDrafts, [](const test::RecordedRequest& request) {
    // The answer depends on the token, so a draft of the first company can reach the screen only
    // through a request or reply of the first session.
    if (request.header("Authorization") == std::optional<std::string>("Bearer demo-token-b2b-mgr"))
      return Reply::json(200, Json::array({draft("acme-1", "Segredo da Acme")}));
    return Reply::json(200, Json::array());
  });
  signIn(kManager);
  AiCuratorDashboardScreen& screen = openCurator();
  ASSERT_EQ(screen.cards().size(), 1u);

  // The first user's reply held while the session changes is dropped too.
  backend.on("GET", kDrafts, Reply::never());
  const size_t before = backend.requestCount();
  screen.pull()->refresh();
  // The request must have arrived before the logout; otherwise answerHeld() would have no held
  // request to answer.
  ASSERT_TRUE(backend.waitForRequests(before + 1));

  test::await(sl().get<services::AuthService>()->logout());
  backend.answerHeld(Reply::json(200, Json::array({draft("acme-1", "Segredo da Acme")})));
  backend.onHandler("GET", kDrafts, [](const test::RecordedRequest& request) {
    if (request.header("Authorization") == std::optional<std::string>("Bearer demo-token-b2b-mgr"))
      return Reply::json(200, Json::array({draft("acme-1", "Segredo da Acme")}));
    return Reply::json(200, Json::array());
  });
  signIn("otavio@chefclub.demo");
  // A count could not tell the two sessions apart, so the recorded tokens are searched. A request
  // without the header would match too, as an empty optional differs from the manager's.
  ASSERT_TRUE(test::pumpUntil([&] {
    for (const auto& request : backend.requests()) {
      if (request.path == kDrafts &&
          request.header("Authorization") != std::optional<std::string>("Bearer demo-token-b2b-mgr"))
        return true;
    }
    return false;
  }));
  settle(screen);
  backend.roundTrip();
  test::pumpPending();
  // The holder is checked as well as the cards: a late reply could fill the list without the
  // screen having redrawn.
  EXPECT_TRUE(moderation().drafts().empty());
  EXPECT_TRUE(screen.cards().empty());
  EXPECT_FALSE(shows(screen, "Segredo da Acme"));
}

}  // namespace
}  // namespace quorlen::app
