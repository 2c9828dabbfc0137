/*
 * Checks the page on which one draft is reviewed and published. openReview() pushes the page with
 * a record and the state holder shared with the curation tab; the tests edit its widgets, press
 * publish and look at the body sent, the message and the navigator's depth, where 1 means that the
 * page has closed. Replies are held back with Reply::never() where the state during the request
 * matters, then released with answerHeld(). A blank title or a question with no marked option must
 * stop before any request.
 */
#include "app/creation/ai_draft_edit_screen.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/services/auth_service.h"
#include "tests/ui/curation/curator_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

constexpr const char* kApprove = "/api/b2b/ai-moderation/:id/approve";

// Two questions for the index rules: the first has its index as 2.0 and a key the page does not
// edit, the second has no index at all. With three options, 2 is the last valid position.
Json quizDraft() {
  Json record = CuratorTest::draft("d1", "Trabalho em Altura");
  record["hasQuiz"] = true;
  record["quiz"] = Json::array({
      {{"text", "Qual a altura mínima?"},
       {"options", {"1 metro", "2 metros", "3 metros"}},
       {"correctIndex", 2.0},
       {"explanation", "kept"}},
      {{"text", "Sem índice"}, {"options", {"sim", "não"}}},
  });
  return record;
}

// The review page pushed above the curation tab, both sharing one holder.
class DraftReviewTest : public CuratorTest {
 protected:
  // The navigator takes ownership of the page, so the reference is made before the move. It is
  // valid until the page is popped, which a successful approval or a logout also brings about.
  AiDraftEditScreen& openReview(const Json& record) {
    auto page = std::make_unique<AiDraftEditScreen>(record, scope->getShared<AiModerationProvider>());
    AiDraftEditScreen& shown = *page;
    shell->navigator().push(std::move(page));
    test::pumpPending();
    return shown;
  }

  bool waitForMessage() {
    return test::pumpUntil([&] { return shell->messenger().isShowing(); });
  }
};

TEST_F(DraftReviewTest, ShowsTheDraftAndKeepsTheTitleItArrivedWith) {
  AiDraftEditScreen& page = openReview(quizDraft());
  EXPECT_EQ(page.titleBarLabel().get_text(), "Curadoria: Trabalho em Altura");
  EXPECT_EQ(page.titleEntry().get_text(), "Trabalho em Altura");
  EXPECT_EQ(page.transcriptView().get_buffer()->get_text(), "Roteiro de Trabalho em Altura");
  EXPECT_EQ(page.previewUrlLabel().get_text(), "https://media.example.test/drafts/d1.mp4");
  EXPECT_EQ(page.publishButton().get_accessible()->get_name(), "Publicar no Catálogo de Treinamento");
  page.titleEntry().set_text("Outro título");
  EXPECT_EQ(page.titleBarLabel().get_text(), "Curadoria: Trabalho em Altura");

  // The quiz: "correctIndex" 2.0 selects the third option, a missing one the first.
  auto& editors = page.questionEditors();
  ASSERT_EQ(editors.size(), 2u);
  EXPECT_EQ(editors[0]->header.get_text(), "Questão 1");
  EXPECT_EQ(editors[1]->header.get_text(), "Questão 2");
  ASSERT_EQ(editors[0]->options.size(), 3u);
  EXPECT_EQ(editors[0]->options[1]->get_text(), "2 metros");
  EXPECT_TRUE(editors[0]->radios[2]->get_active());
  EXPECT_FALSE(editors[0]->radios[0]->get_active());
  EXPECT_TRUE(editors[1]->radios[0]->get_active());
  EXPECT_EQ(page.noQuizLabel(), nullptr);

  // A draft without title nor quiz; English texts.
  language->setLocale(Locale("en"));
  Json bare = {{"_id", "d2"}};
  AiDraftEditScreen& empty = openReview(bare);
  EXPECT_EQ(empty.titleBarLabel().get_text(), "Curation: Rascunho sem título");
  // The entry stays empty instead of taking the substitute title, which could otherwise be
  // published as a real one.
  EXPECT_EQ(empty.titleEntry().get_text(), "");
  ASSERT_NE(empty.noQuizLabel(), nullptr);
  EXPECT_EQ(empty.noQuizLabel()->get_text(), "No quiz has been generated for this video.");
  EXPECT_TRUE(empty.questionEditors().empty());
}

TEST_F(DraftReviewTest, ApprovalSendsTheEditsWithOnlyTheChangedEntries) {
  signIn(kManager);
  const Json record = quizDraft();
  answerDrafts(Json::array({record}));
  // The page gets its record directly and needs no list. The drafts are loaded so that approval
  // has something to remove; the final check would pass anyway on a list that was empty from the
  // start.
  test::await(moderation().loadDrafts());
  AiDraftEditScreen& page = openReview(record);

  page.titleEntry().set_text("  Altura segura \u00A0");
  page.transcriptView().get_buffer()->set_text("\n Novo roteiro ");
  auto& editors = page.questionEditors();
  editors[0]->options[1]->set_text("2,5 metros");
  editors[0]->text.set_text("Qual a altura?");

  backend.on("POST", kApprove, Reply::never());
  const size_t before = backend.requestCount();
  page.publishButton().clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  EXPECT_TRUE(page.isPublishing());
  EXPECT_FALSE(page.publishButton().get_sensitive());
  EXPECT_EQ(page.publishLabel().get_text(), "Publicando...");

  const auto request = backend.requests().back();
  EXPECT_EQ(request.path, "/api/b2b/ai-moderation/d1/approve");
  EXPECT_EQ(request.header("x-api-key"), std::nullopt);
  // The expected questions start from the original record, so the extra "explanation" key must
  // come back unchanged.
  Json questions = record["quiz"];
  questions[0]["options"][1] = "2,5 metros";
  questions[0]["text"] = "Qual a altura?";
  // Each question goes back with the option it shows marked, as a whole
  // number (the unselected one with its first); unknown keys stay.
  questions[0]["correctIndex"] = 2;
  questions[1]["correctIndex"] = 0;
  EXPECT_EQ(request.json(),
            Json({{"titulo", "Altura segura"}, {"transcript", "Novo roteiro"}, {"quizQuestions", questions}}));
  const Json body = request.json();
  // nlohmann::json compares numbers by value, so 2.0 would have equalled 2 above. The type needs
  // this check of its own.
  for (const auto& sent : body["quizQuestions"]) EXPECT_TRUE(sent["correctIndex"].is_number_integer()) << sent.dump();
  // The draft handed in is never changed.
  EXPECT_EQ(page.draft(), record);

  // Success closes the page and the draft has left the shared list.
  backend.answerHeld(Reply::json(200, Json{{"message", "ok"}}));
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(shell->messenger().currentText(), "🎉 Vídeo aprovado e publicado no catálogo!");
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
  ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == 1; }));
  EXPECT_TRUE(moderation().drafts().empty());
}

TEST_F(DraftReviewTest, ChoosingAnOptionWritesItsPositionAndADraftWithoutQuizSendsNone) {
  signIn(kManager);
  AiDraftEditScreen& page = openReview(quizDraft());
  auto& editors = page.questionEditors();
  // The second question starts on its first option, so this is a real change, and set_active()
  // emits the same toggled signal as a click.
  editors[1]->radios[1]->set_active(true);
  EXPECT_EQ(page.quizQuestions()[1]["correctIndex"], 1);
  EXPECT_TRUE(editors[1]->rows[1]->get_style_context()->has_class("draft-option-correct"));
  EXPECT_FALSE(editors[1]->rows[0]->get_style_context()->has_class("draft-option-correct"));

  Json bare = CuratorTest::draft("d2", "Sem quiz");
  AiDraftEditScreen& noQuiz = openReview(bare);
  backend.on("POST", kApprove, Reply::json(500, Json{{"error", "boom"}}));
  noQuiz.titleEntry().set_text("Editado");
  noQuiz.publishButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(shell->messenger().currentText(), "Erro ao aprovar o rascunho.");
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  // The key is absent, not an empty array: a draft without a quiz says nothing about questions.
  EXPECT_FALSE(backend.requests().back().json().contains("quizQuestions"));
  // A refusal keeps the page, its edits and an enabled button.
  EXPECT_EQ(&shell->navigator().top()->page(), static_cast<Gtk::Widget*>(&noQuiz));
  EXPECT_EQ(noQuiz.titleEntry().get_text(), "Editado");
  EXPECT_FALSE(noQuiz.isPublishing());
  EXPECT_TRUE(noQuiz.publishButton().get_sensitive());
  EXPECT_EQ(noQuiz.publishLabel().get_text(), "Publicar no Catálogo de Treinamento");
}

// An index that marks none of the options (out of range, negative, too
// large for any integer) shows no option marked and is refused, not sent.
TEST_F(DraftReviewTest, AnIndexThatMarksNoOptionIsRefusedUntilOneIsChosen) {
  signIn(kManager);
  backend.on("POST", kApprove, Reply::json(200, Json{{"message", "ok"}}));
  // 3 is one past the last of three options, and -1 lies before the first. 1e300 and
  // 18446744073709551615.0, which as a double is 2^64, fit no 64-bit integer; converting them
  // before a range check would be undefined in C++. -0.5e-300 is the exception: its fraction drops
  // to 0, a valid position.
  for (const Json& index : {Json(3), Json(-1), Json(-0.5e-300), Json(1e300), Json(18446744073709551615.0)}) {
    SCOPED_TRACE(index.dump());
    Json record = quizDraft();
    record["quiz"][0]["correctIndex"] = index;
    AiDraftEditScreen& page = openReview(record);
    auto& editors = page.questionEditors();
    // True for -0.5e-300 alone among the five. There the first radio must be marked, for the
    // others none.
    const bool zero = index.get<double>() > -1 && index.get<double>() < 1;
    for (std::size_t o = 0; o < 3; ++o) EXPECT_EQ(editors[0]->radios[o]->get_active(), zero && o == 0);
    // With an option marked there is nothing to refuse. The page is popped by hand so that the
    // next turn starts from the same stack.
    if (zero) {
      shell->navigator().pop();
      continue;
    }
    const size_t before = backend.requestCount();
    page.publishButton().clicked();
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(shell->messenger().currentText(), "Selecione a alternativa correta de cada questão.");
    EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::orange);
    // Left showing, this message would at once satisfy the wait that follows the approval below.
    shell->messenger().hideCurrentSnackBar();
    EXPECT_FALSE(page.isPublishing());
    backend.roundTrip();
    EXPECT_EQ(backend.requestCount(), before);

    editors[0]->radios[1]->set_active(true);
    page.publishButton().clicked();
    ASSERT_TRUE(backend.waitForRequests(before + 1));
    // dump() gives "1" for an integer and "1.0" for a floating-point number, a difference that ==
    // would hide.
    EXPECT_EQ(backend.requests().back().json()["quizQuestions"][0]["correctIndex"].dump(), "1");
    ASSERT_TRUE(waitForMessage());
    shell->messenger().hideCurrentSnackBar();
    ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == 1; }));
  }
}

TEST_F(DraftReviewTest, ABlankTitleSendsNothing) {
  signIn(kManager);
  AiDraftEditScreen& page = openReview(quizDraft());
  // Space, tab and U+3000, the ideographic space: a title of non-ASCII white space is blank too.
  page.titleEntry().set_text(" \t\u3000");
  const size_t before = backend.requestCount();
  page.publishButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(shell->messenger().currentText(), "O título não pode estar vazio.");
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::orange);
  EXPECT_FALSE(page.isPublishing());
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
}

TEST_F(DraftReviewTest, ASessionChangeClosesThePageAndDropsItsApproval) {
  signIn(kManager);
  const Json record = quizDraft();
  answerDrafts(Json::array({record}));
  test::await(moderation().loadDrafts());
  AiDraftEditScreen& page = openReview(record);
  ASSERT_EQ(shell->navigator().depth(), 2u);
  backend.on("POST", kApprove, Reply::never());
  const size_t before = backend.requestCount();
  page.publishButton().clicked();
  // The backend must hold the approval before the logout, or the reply would not cross the change
  // of session.
  ASSERT_TRUE(backend.waitForRequests(before + 1));

  test::await(sl().get<services::AuthService>()->logout());
  // The reply is still held, so what closes the page here is the logout and not the approval.
  ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == 1; }));
  backend.answerHeld(Reply::json(200, Json{{"message", "ok"}}));
  // The late reply gets time to arrive and its callbacks to run; the checks below could otherwise
  // pass before it had done anything.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing()) << "no success for the former session";
  EXPECT_TRUE(moderation().drafts().empty());
  EXPECT_EQ(backend.requestCount(), before + 1);
}

TEST_F(DraftReviewTest, ApprovingTheLastDraftLeavesTheCuratorEmpty) {
  signIn(kManager);
  answerDrafts(Json::array({quizDraft()}));
  AiCuratorDashboardScreen& curator = openCurator();
  ASSERT_EQ(curator.cards().size(), 1u);
  curator.cards()[0].review->clicked();
  auto* page = dynamic_cast<AiDraftEditScreen*>(topPage());
  ASSERT_NE(page, nullptr);
  backend.on("POST", kApprove, Reply::json(200, Json{{"message", "ok"}}));
  page->publishButton().clicked();
  // Compares addresses without reading through the pointer, as the page may already be destroyed.
  // It must not be used after this point.
  ASSERT_TRUE(test::pumpUntil([&] { return &shell->navigator().top()->page() != page; }));
  settle(curator);
  EXPECT_TRUE(curator.cards().empty());
  EXPECT_NE(curator.emptyState(), nullptr);
}

}  // namespace
}  // namespace quorlen::app
