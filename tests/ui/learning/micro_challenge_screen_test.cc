/*
 * Takes the challenge page through its phases and checks what it shows, what it sends and what it
 * leaves in the challenge holder. The holder fetches the challenge, the page draws itself from the
 * holder, and the reply to the confirmed pick decides how the options are marked. Closing the page
 * after an answer clears the challenge, which also removes the dashboard's card. Tests script a
 * reply before the step that triggers it, then wait for the phase and for the rebuild that
 * follows. The navigator owns the pages, so a shared flag tells when one has been destroyed.
 */
#include "app/learning/micro_challenge_screen.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/b2b_dashboard.h"
#include "app/core/models/app_config.h"
#include "app/learning/spaced_repetition_provider.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using Look = MicroChallengeScreen::OptionLook;
using Phase = MicroChallengeScreen::Phase;
using test::Reply;

constexpr const char* kActive = "/api/spaced-repetition/active";
constexpr const char* kAnswer = "/api/spaced-repetition/answer";
// Shown when the reply brings no explanation or an empty one.
constexpr const char* kFixedExplanation =
    "A IA gerou essa pergunta baseada nas diretrizes do vídeo para consolidar a fixação deste conteúdo no seu "
    "cérebro.";

// A challenge with four options, counted from 0. Its own `correctOptionIndex` is 3, while the
// replies in these tests name other options, so a page that marked from the challenge would mark
// the wrong one.
Json challenge(std::optional<int> tier = 2) {
  Json record = {{"scheduleId", "s1"},
                 {"videoId", "v1"},
                 {"videoTitle", "Trabalho em Altura"},
                 {"questionText", "Qual a altura mínima?"},
                 {"options", {"1 metro", "2 metros", "3 metros", "5 metros"}},
                 // The page never trusts the challenge's own answer.
                 {"correctOptionIndex", 3}};
  // Without a tier the key is left out altogether, not sent as null; the page then shows level 1.
  if (tier) record["intervalTier"] = *tier;
  return record;
}

// The challenge page pushed over the home page of the dashboard fixture,
// reading the real challenge holder; the learner is signed in.
class MicroChallengeTest : public DashboardTest {
 protected:
  SpacedRepetitionProvider& holder() { return scope->get<SpacedRepetitionProvider>(); }

  // Fetches `record` into the holder and returns when it is there. It also works with a page
  // already open, which then follows the holder to the new challenge. The scripted reply stays in
  // force for later fetches until it is replaced.
  void holdChallenge(const Json& record = challenge()) {
    backend.on("GET", kActive, Reply::json(200, record));
    test::await(holder().fetchActiveChallenge());
    ASSERT_TRUE(holder().activeChallenge());
  }

  // Pushes the page and waits for its first build; `destroyed` turns true
  // when the page is gone.
  MicroChallengeScreen& open() {
    auto page = std::make_unique<MicroChallengeScreen>();
    MicroChallengeScreen& shown = *page;
    // Set up before the push, while the test still owns the page, so that its end cannot be
    // missed.
    watchDestruction(shown);
    shell->navigator().push(std::move(page));
    // Both conditions are needed: a page that has not been built yet may have no rebuild pending
    // either.
    EXPECT_TRUE(test::pumpUntil([&] { return shown.body().buildCount() > 0 && !shown.body().rebuildPending(); }));
    return shown;
  }

  // `destroyed` turns true when `page` is gone.
  void watchDestruction(Gtk::Widget& page) {
    // A new flag for each page, so one that is already true cannot be mistaken for the end of the
    // next. Only the page watched last can be followed through `destroyed`.
    destroyed = std::make_shared<bool>(false);
    // The callback is a plain function pointer and cannot capture, so it receives a heap copy of
    // the shared pointer. That copy keeps the flag alive even if the fixture has moved on to
    // another one, and the callback deletes it after use.
    page.add_destroy_notify_callback(new std::shared_ptr<bool>(destroyed), [](void* data) -> void* {
      auto* flag = static_cast<std::shared_ptr<bool>*>(data);
      **flag = true;
      delete flag;
      return nullptr;
    });
  }

  static void waitForPhase(MicroChallengeScreen& page, Phase phase) {
    // The phase can change before the widgets do, so the wait also covers the rebuild. A failure
    // here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(test::pumpUntil([&] { return page.phase() == phase && !page.body().rebuildPending(); }))
        << int(page.phase());
  }

  // Closes the top page as its back arrow does and waits until it is gone
  // and the idle after it has run.
  void closeWithBackArrow(MicroChallengeScreen& page) {
    ASSERT_NE(page.backButton(), nullptr);
    page.backButton()->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return *destroyed; }));
    test::pumpPending();
  }

  // One look per option button in the order drawn, and an empty list when no options are shown.
  std::vector<Look> looks(const MicroChallengeScreen& page) {
    std::vector<Look> result;
    for (std::size_t i = 0; i < page.optionButtons().size(); ++i) result.push_back(page.optionLook(i));
    return result;
  }

  size_t leaderboardRequests(const char* type) const {
    size_t count = 0;
    for (const auto& r : backend.requests()) {
      // A request without a `type` yields no value and so never matches.
      count += r.path == "/api/gamification/leaderboard" && r.queryValue("type") == std::optional<std::string>(type);
    }
    return count;
  }

  std::shared_ptr<bool> destroyed;
};

TEST_F(MicroChallengeTest, NoChallengeWinsOverLoadingAndClosesThePage) {
  signIn();
  backend.on("GET", kActive, Reply::never());
  // The count is taken before the fetch, so the wait below is for one more request whatever the
  // sign-in has already sent.
  const size_t before = backend.requestCount();
  auto fetch = holder().fetchActiveChallenge();
  // The request must have reached the backend before the held reply is released. Until then the
  // holder is loading with no challenge, the state in which the page must not show a spinner.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  ASSERT_TRUE(holder().isLoading());

  MicroChallengeScreen& page = open();
  EXPECT_EQ(page.phase(), Phase::NoChallenge);
  EXPECT_TRUE(shows(page, "Nenhum desafio ativo!"));
  EXPECT_TRUE(shows(page, "Você está em dia com a sua repetição espaçada."));

  // The fetch brings a challenge: the page follows the holder.
  backend.answerHeld(Reply::json(200, challenge()));
  test::await(fetch);
  waitForPhase(page, Phase::Question);

  holder().clearActiveChallenge();
  waitForPhase(page, Phase::NoChallenge);
  ASSERT_NE(page.homeButton(), nullptr);
  EXPECT_EQ(page.homeButton()->get_accessible()->get_name(), "Voltar para o Início");
  page.homeButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return *destroyed; }));
  // Only the home page is left on the navigator.
  EXPECT_EQ(shell->navigator().depth(), 1u);
}

TEST_F(MicroChallengeTest, QuestionPageShowsTheChallengeAndTheLevel) {
  signIn();
  struct Case {
    std::optional<int> tier;
    const char* language;
    const char* level;
    const char* confirm;
  };
  // The tier is shown as it is, out of 4: tier 2 gives "2 / 4". The row without a tier gives "1 /
  // 4". The other languages check that the level and the button are both translated.
  const Case cases[] = {
      {2, "pt", "Nível 2 / 4", "Confirmar Resposta"},
      {std::nullopt, "pt", "Nível 1 / 4", "Confirmar Resposta"},
      {4, "fr", "Niveau 4 / 4", "Confirmer la Réponse"},
      {1, "es", "Nivel 1 / 4", "Confirmar Respuesta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Set before the page opens, so its first build is already in this language.
    language->setLocale(Locale(c.language));
    holdChallenge(challenge(c.tier));
    MicroChallengeScreen& page = open();
    waitForPhase(page, Phase::Question);
    ASSERT_NE(page.levelLabel(), nullptr);
    EXPECT_EQ(page.levelLabel()->get_text(), c.level);
    EXPECT_EQ(page.videoTitleLabel()->get_text(), "Trabalho em Altura");
    EXPECT_EQ(page.questionLabel()->get_text(), "Qual a altura mínima?");
    ASSERT_EQ(page.optionButtons().size(), 4u);
    EXPECT_EQ(page.optionButtons()[2]->get_accessible()->get_name(), "3 metros");
    EXPECT_EQ(page.confirmButton()->get_accessible()->get_name(), c.confirm);
    EXPECT_FALSE(page.confirmButton()->get_sensitive());
    // Each row starts again from the home page, so the pages do not pile up.
    closeWithBackArrow(page);
  }
}

TEST_F(MicroChallengeTest, ASelectionEnablesConfirmAndMoves) {
  signIn();
  holdChallenge();
  MicroChallengeScreen& page = open();
  waitForPhase(page, Phase::Question);
  EXPECT_EQ(looks(page), std::vector<Look>(4, Look::Neutral));

  page.optionButtons()[2]->clicked();
  EXPECT_EQ(looks(page), (std::vector<Look>{Look::Neutral, Look::Neutral, Look::Selected, Look::Neutral}));
  EXPECT_TRUE(page.confirmButton()->get_sensitive());
  // A second click on the same option keeps it selected; it is not a toggle.
  page.optionButtons()[2]->clicked();
  EXPECT_EQ(page.selectedOption(), 2u);
  page.optionButtons()[0]->clicked();
  EXPECT_EQ(looks(page), (std::vector<Look>{Look::Selected, Look::Neutral, Look::Neutral, Look::Neutral}));

  // Without options nothing can be confirmed.
  Json none = challenge();
  none.erase("options");
  holdChallenge(none);
  // The phase is `Question` both before and after the new challenge, so here the wait rests on the
  // pending rebuild.
  waitForPhase(page, Phase::Question);
  EXPECT_TRUE(page.optionButtons().empty());
  ASSERT_NE(page.confirmButton(), nullptr);
  // The former pick points at no option any more.
  EXPECT_EQ(page.selectedOption(), std::nullopt);
  EXPECT_FALSE(page.confirmButton()->get_sensitive());
}

TEST_F(MicroChallengeTest, ARightAnswerShowsTheRewardAndRefreshesTheLearner) {
  signIn();
  holdChallenge();
  MicroChallengeScreen& page = open();
  waitForPhase(page, Phase::Question);

  backend.on("POST", kAnswer, Reply::never());
  page.optionButtons()[2]->clicked();
  const size_t before = backend.requestCount();
  page.confirmButton()->clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  EXPECT_EQ(backend.requests().back().path, kAnswer);
  // The body holds the schedule and the pick counted from 0, and nothing else: the third option is
  // sent as 2.
  EXPECT_EQ(backend.requests().back().body, R"({"scheduleId":"s1","selectedOptionIndex":2})");
  // While it is sent: the spinner and the way back.
  waitForPhase(page, Phase::Sending);
  ASSERT_NE(page.backButton(), nullptr);
  EXPECT_EQ(page.backButton()->get_accessible()->get_name(), "Voltar");
  EXPECT_TRUE(page.optionButtons().empty());

  // Noted while the reply is still held, so any increase later comes after the answer and not from
  // the sign-in.
  const size_t certificates = requestsTo("/api/b2b/certificates");
  const size_t badges = requestsTo("/api/gamification/badges");
  const size_t monthly = leaderboardRequests("monthly");
  // Three sources name three options: the pick is 2, the challenge says 3 and the reply says 1.
  // Whichever one the page follows can be told from the marks.
  backend.answerHeld(Reply::json(200, Json{{"isCorrect", true}, {"correctOptionIndex", 1}}));
  waitForPhase(page, Phase::Answered);
  // The reply's index wins over the pick and over the challenge's own.
  EXPECT_EQ(looks(page), (std::vector<Look>{Look::Faded, Look::Correct, Look::Faded, Look::Faded}));
  EXPECT_EQ(page.resultLabel()->get_text(), "Resposta Correta!");
  ASSERT_NE(page.coinLabel(), nullptr);
  // The reply carries no amount, so the 15 comes from the program itself.
  EXPECT_EQ(page.coinLabel()->get_text(), "+15 Moedas de Retenção!");
  EXPECT_EQ(page.explanationLabel()->get_text(), kFixedExplanation);
  EXPECT_EQ(page.confirmButton(), nullptr);
  ASSERT_NE(page.finishButton(), nullptr);
  EXPECT_EQ(page.finishButton()->get_accessible()->get_name(), "Concluir Desafio");

  // The refreshes may arrive in any order and number, so each count only has to grow.
  EXPECT_TRUE(test::pumpUntil([&] {
    return requestsTo("/api/b2b/certificates") > certificates && requestsTo("/api/gamification/badges") > badges &&
           leaderboardRequests("monthly") > monthly;
  }));

  // After the reply taps change nothing.
  page.optionButtons()[3]->clicked();
  EXPECT_EQ(page.selectedOption(), 2u);
  EXPECT_EQ(page.optionLook(3), Look::Faded);
}

TEST_F(MicroChallengeTest, AWrongAnswerMarksOnlyThePick) {
  signIn();
  struct Case {
    const char* name;
    Json reply;
    std::vector<Look> looks;
    const char* explanation;
  };
  // The pick is option 2 in each row. It is marked wrong, and a right option is marked only if the
  // reply names one. The last row shows that null for `isCorrect` counts as wrong, null for the
  // index marks nothing, and an empty explanation gives way to the fixed text.
  const Case cases[] = {
      {"no right option given",
       {{"isCorrect", false}},
       {Look::Faded, Look::Faded, Look::Wrong, Look::Faded},
       kFixedExplanation},
      {"right option given",
       {{"isCorrect", false}, {"correctOptionIndex", 0}, {"explanation", "Porque a norma diz."}},
       {Look::Correct, Look::Faded, Look::Wrong, Look::Faded},
       "Porque a norma diz."},
      {"empty explanation and null values",
       {{"isCorrect", nullptr}, {"correctOptionIndex", nullptr}, {"explanation", ""}},
       {Look::Faded, Look::Faded, Look::Wrong, Look::Faded},
       kFixedExplanation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holdChallenge();
    backend.on("POST", kAnswer, Reply::json(200, c.reply));
    MicroChallengeScreen& page = open();
    waitForPhase(page, Phase::Question);
    page.optionButtons()[2]->clicked();
    page.confirmButton()->clicked();
    waitForPhase(page, Phase::Answered);
    EXPECT_EQ(looks(page), c.looks);
    EXPECT_EQ(page.resultLabel()->get_text(), "Resposta Incorreta");
    EXPECT_EQ(page.coinLabel(), nullptr);
    EXPECT_EQ(page.explanationLabel()->get_text(), c.explanation);
    page.finishButton()->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return *destroyed; }));
    test::pumpPending();
    // Finishing clears the challenge, so the next row has to fetch its own.
    EXPECT_FALSE(holder().activeChallenge());
  }
}

TEST_F(MicroChallengeTest, AFailedAnswerKeepsTheQuestionAndAFailedFetchKeepsTheChallenge) {
  signIn();
  holdChallenge();
  MicroChallengeScreen& page = open();
  waitForPhase(page, Phase::Question);
  page.optionButtons()[1]->clicked();

  // Three ways to fail: a server error, a 201 whose body would be a valid answer, and a broken
  // connection. The second shows that only the expected status is accepted, however good the body
  // looks.
  for (Reply failure : {Reply::json(500, Json{{"error", "boom"}}), Reply::json(201, Json{{"isCorrect", true}}),
                        Reply::closeConnection()}) {
    backend.on("POST", kAnswer, failure);
    const size_t before = requestsTo(kAnswer);
    page.confirmButton()->clicked();
    // Before the request is under way the holder is not loading either, so that condition alone
    // could be met too early. A new request together with an idle holder means that this attempt
    // is over.
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(kAnswer) > before && !holder().isLoading(); }));
    waitForPhase(page, Phase::Question);
    // The pick survives the failure, so the learner can confirm again without choosing again.
    EXPECT_EQ(page.selectedOption(), 1u);
    EXPECT_TRUE(page.confirmButton()->get_sensitive());
    EXPECT_EQ(looks(page)[1], Look::Selected);
  }

  // A refresh that fails leaves the question on screen.
  backend.on("GET", kActive, Reply::json(500, Json::object()));
  test::await(holder().fetchActiveChallenge());
  waitForPhase(page, Phase::Question);
  EXPECT_EQ(page.questionLabel()->get_text(), "Qual a altura mínima?");
  EXPECT_FALSE(shows(page, "Você está em dia com a sua repetição espaçada."));

  // And the learner may confirm again.
  backend.on("POST", kAnswer, Reply::json(200, Json{{"isCorrect", true}, {"correctOptionIndex", 1}}));
  // No option is clicked here: the pick made before the failures is what gets sent.
  page.confirmButton()->clicked();
  waitForPhase(page, Phase::Answered);
  EXPECT_EQ(page.optionLook(1), Look::Correct);
}

TEST_F(MicroChallengeTest, ClosingAfterAnAnswerRetiresTheDashboardCard) {
  signIn();
  // The dashboard is shown before there is a challenge, so its card has to appear by following the
  // holder.
  auto& dashboard = show(std::make_unique<B2BDashboard>(AppConfig::fromMap({{"app_name", "Acme"}, {"model", "b2b"}})));
  holdChallenge();
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.challengeButton() != nullptr; }));

  // Opened and closed without an answer: the card stays.
  dashboard.challengeButton()->clicked();
  auto* first = dynamic_cast<MicroChallengeScreen*>(topPage());
  ASSERT_NE(first, nullptr);
  // The card opened this page, not `open()`, so it has to be watched by hand.
  watchDestruction(*first);
  waitForPhase(*first, Phase::Question);
  closeWithBackArrow(*first);
  EXPECT_TRUE(holder().activeChallenge());
  ASSERT_NE(dashboard.challengeButton(), nullptr);

  // Answered, then closed by the system back: the card goes.
  backend.on("POST", kAnswer, Reply::json(200, Json{{"isCorrect", false}}));
  dashboard.challengeButton()->clicked();
  auto* second = dynamic_cast<MicroChallengeScreen*>(topPage());
  ASSERT_NE(second, nullptr);
  watchDestruction(*second);
  waitForPhase(*second, Phase::Question);
  second->optionButtons()[0]->clicked();
  second->confirmButton()->clicked();
  waitForPhase(*second, Phase::Answered);
  EXPECT_TRUE(holder().activeChallenge()) << "answering alone keeps the challenge";
  shell->navigator().pop();
  // The challenge is cleared after the page has closed rather than within `pop()`, so the test
  // waits for it. The dashboard then needs a rebuild of its own before its card is gone.
  ASSERT_TRUE(test::pumpUntil([&] { return !holder().activeChallenge(); }));
  EXPECT_TRUE(*destroyed);
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.challengeButton() == nullptr; }));
}

TEST_F(MicroChallengeTest, ClosingWhileTheAnswerIsSentIsClean) {
  signIn();
  holdChallenge();
  MicroChallengeScreen& page = open();
  waitForPhase(page, Phase::Question);
  backend.on("POST", kAnswer, Reply::never());
  page.optionButtons()[1]->clicked();
  const size_t before = backend.requestCount();
  page.confirmButton()->clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  waitForPhase(page, Phase::Sending);

  // Left through its own back control while the backend holds the answer.
  ASSERT_NE(page.backButton(), nullptr);
  page.backButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return *destroyed; }));
  // The reply is released only after the page has been destroyed, so handling it must not touch
  // the page.
  backend.answerHeld(Reply::json(200, Json{{"isCorrect", true}, {"correctOptionIndex", 1}}));
  // The holder outlives the page and still finishes the request: it stops loading although nobody
  // is left to show the result.
  ASSERT_TRUE(test::pumpUntil([&] { return !holder().isLoading(); }));
  test::pumpPending();
  // The reply came to no page: nothing was answered there, nothing retired.
  EXPECT_TRUE(holder().activeChallenge());
}

}  // namespace
}  // namespace quorlen::app
