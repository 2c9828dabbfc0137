/*
 * Drives a video page with a fake player and a stubbed backend, and checks when the quiz opens,
 * what it submits and what reaches the watch history. The page fetches the quiz while it loads, so
 * a test stubs the routes first, then plays the video and clicks answers through the gate. A pass
 * posts a history record, a refusal counts an attempt, and the limit sends the viewer back to the
 * start. Replies arrive asynchronously, so the tests pump the main loop until a result shows, or
 * make a backend round trip before checking that something did not happen.
 */
#include "app/feed/quiz_gate.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "app/core/locator/service_locator.h"
#include "platform/ui/messenger/messenger.h"
#include "tests/backend/sample_data.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using test::Reply;

// The right option is index 1 in each question, and the question text carries bold tags. Without
// attempts the key is left out of the body altogether instead of being sent as 0; quizOf(3, 3)
// gives a page that starts with its three attempts used up.
nlohmann::ordered_json quizOf(size_t questions, std::optional<int> attempts = std::nullopt) {
  nlohmann::ordered_json quiz;
  quiz["questions"] = nlohmann::ordered_json::array();
  for (size_t q = 0; q < questions; ++q) {
    quiz["questions"].push_back(
        {{"text", "Pergunta <b>" + std::to_string(q + 1) + "</b>"}, {"options", {"A", "B", "C"}}, {"correctIndex", 1}});
  }
  if (attempts) quiz["attempts"] = *attempts;
  return quiz;
}

// The texts a row shows: its visible labels, in order.
std::string shownText(Gtk::Widget& widget) {
  // Stopping here leaves out everything below a hidden widget. Only the widget's own flag is read,
  // so a hidden parent above the starting widget goes unnoticed.
  if (!widget.get_visible()) return "";
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return label->get_text();
  std::string text;
  // A GTK button is a container too, so the text of an option is found through this branch.
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) text += shownText(*child);
  }
  return text;
}

class QuizGateTest : public PlayerItemTest {
 protected:
  // The history route answers 201 by default. A test that needs another reply registers its own,
  // and one that calls backend.reset() has to install this route again.
  QuizGateTest() {
    signIn();
    backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
  }

  // A training page of a video with a quiz, played to its end.
  VideoPlayerItem& openAtTheEnd(std::function<void(int)> onQuizPassed = {}) {
    auto p = params(video({{"hasQuiz", true}}), true, config(true));
    p.onQuizPassed = std::move(onQuizPassed);
    VideoPlayerItem& page = show(std::move(p));
    // This GET is the prefetch made while the page loads. Seeing the request is not enough: the
    // round trip and the pump after it let the reply reach the gate before playback nears the end.
    EXPECT_TRUE(test::pumpUntil([&] { return page.isInitialized() && requests("GET", kQuizPath) >= 1; }));
    backend.roundTrip();
    test::pumpPending();
    // The duration goes first so that positions can be read as a share of the video: 98 s of 100 s
    // is 98 %, enough for the gate to open by itself.
    player().emitDuration(100s);
    playThrough(0ms, 98s);
    return page;
  }

  // Each comparison adds 0 or 1. Paths must match whole, so a count for kQuizPath leaves out
  // kSubmitPath although that one begins with the same text.
  size_t requests(const std::string& method, const std::string& path) const {
    size_t count = 0;
    for (const auto& r : backend.requests()) count += r.method == method && r.path == path;
    return count;
  }

  // The position in answers is the question and the value is the option: {2, 1} picks option 2 for
  // question 0 and option 1 for question 1. Pass no more answers than there are questions, because
  // optionButton() gives null past the last one and the result is used directly.
  void answerAll(QuizGate& gate, const std::vector<int>& answers) {
    for (size_t q = 0; q < answers.size(); ++q) gate.optionButton(q, size_t(answers[q]))->clicked();
  }

  // Clears the bar after reading it, so that the next call waits for a new message instead of
  // returning the old one.
  std::string snackBar() {
    EXPECT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
    std::string text = shell->messenger().currentText();
    shell->messenger().clearSnackBars();
    return text;
  }

  static constexpr const char* kQuizPath = "/api/b2b/quiz/vid-1";
  static constexpr const char* kSubmitPath = "/api/b2b/quiz/vid-1/submit";
};

TEST_F(QuizGateTest, WrongAnswersCountUpToTheLimitAndTheLimitRestartsTheVideo) {
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(3)));
  // The first refusal carries no count, so the gate adds one itself. The second says 3, which
  // takes the gate from 1 straight to the limit without a separate second attempt.
  backend.onSequence("POST", kSubmitPath,
                     {Reply::json(200, {{"success", false}}), Reply::json(200, {{"success", false}, {"attempts", 3}})});
  VideoPlayerItem& page = openAtTheEnd();
  QuizGate& gate = page.quizGate();
  ASSERT_TRUE(gate.showing());
  EXPECT_TRUE(gate.get_visible());
  EXPECT_FALSE(player().playing());
  EXPECT_EQ(requests("GET", kQuizPath), 1u) << "the prefetched quiz opens without a new request";
  EXPECT_FALSE(page.quizButton().get_visible());
  EXPECT_EQ(gate.counterLabel().get_text(), "Tentativas: 0 / 3");

  gate.optionButton(0, 2)->clicked();
  gate.optionButton(1, 0)->clicked();
  EXPECT_FALSE(gate.sendButton().get_sensitive()) << "two answers of three";
  gate.optionButton(0, 1)->clicked();
  gate.optionButton(2, 2)->clicked();
  ASSERT_TRUE(gate.sendButton().get_sensitive());
  // Every option reads its text, chosen or not.
  for (size_t option = 0; option < 3; ++option)
    EXPECT_EQ(shownText(*gate.optionButton(0, option)), std::string(1, "ABC"[option]));
  gate.sendButton().clicked();
  EXPECT_EQ(snackBar(), "❌ Incorreto. Tentativas: 1/3. Tente novamente!");
  // Question 0 was clicked twice, option 2 and then option 1; the later choice replaces the
  // earlier one, giving 1, 0, 2.
  EXPECT_EQ(posts(kSubmitPath).at(0), nlohmann::json({{"answers", {1, 0, 2}}}));
  EXPECT_TRUE(gate.showing());
  EXPECT_EQ(gate.counterLabel().get_text(), "Tentativas: 1 / 3");
  EXPECT_FALSE(gate.sendButton().get_sensitive()) << "the slots are emptied";

  answerAll(gate, {0, 0, 0});
  gate.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 1; }));
  EXPECT_EQ(gate.attempts(), 3);
  std::vector<Gtk::Button*> buttons = buttonsIn(*shell->topContent());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->get_label(), "Entendido, assistir de novo");
  EXPECT_FALSE(shell->dismissTop()) << "only its button closes it";
  // Dropping the earlier calls leaves only what the button causes, which is compared in order:
  // back to 0 first, then play.
  player().clearCalls();
  buttons[0]->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !gate.showing(); }));
  EXPECT_EQ(player().calls(), (std::vector<std::string>{"seek 0", "play"}));
  EXPECT_TRUE(historyPosts().empty());

  // The start-evaluation button only names the limit now.
  ASSERT_TRUE(page.quizButton().get_visible());
  page.quizButton().clicked();
  EXPECT_EQ(snackBar(), "⚠️ Limite de 3 tentativas atingido. Assista ao vídeo novamente para liberar o quiz.");
  EXPECT_FALSE(gate.showing());
}

TEST_F(QuizGateTest, PassIsRecordedWithCoinsOrACertificate) {
  // The flag picks the expected notice: a modal and no snack bar for a certificate, or a snack bar
  // naming the coins and no modal.
  struct Case {
    nlohmann::ordered_json reply;
    bool certificate;
  };
  const Case cases[] = {
      {{{"success", true}}, false},
      {{{"success", true}, {"newCertificate", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    // Each round counts its history posts from zero. The reset drops the routes as well, including
    // the one from the fixture's constructor, so they are all installed again before the page
    // opens.
    backend.reset();
    test::installSampleData(backend);
    backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
    backend.on("GET", kQuizPath, Reply::json(200, quizOf(3)));
    backend.on("POST", kSubmitPath, Reply::json(200, c.reply));
    // The callback holds this vector by reference, so it has to outlive the page; item.reset()
    // below destroys the page within the same round.
    std::vector<int> scores;
    VideoPlayerItem& page = openAtTheEnd([&](int score) { scores.push_back(score); });
    ASSERT_TRUE(page.quizGate().showing());
    answerAll(page.quizGate(), {1, 1, 1});
    page.quizGate().sendButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1; }));
    const nlohmann::json record = historyPosts()[0];
    EXPECT_EQ(record["quizPassed"], true);
    EXPECT_EQ(record["completionRate"], 1.0);
    ASSERT_TRUE(test::pumpUntil([&] { return !scores.empty(); }));
    // The reply holds no score, so the 100 comes from the page itself, and the callback must run
    // exactly once.
    EXPECT_EQ(scores, (std::vector<int>{100}));
    EXPECT_FALSE(page.quizGate().showing());
    if (c.certificate) {
      ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 1; }));
      EXPECT_FALSE(shell->messenger().isShowing());
      shell->dismissTop();
    } else {
      EXPECT_EQ(snackBar(), "✅ Quiz aprovado! Você ganhou 10 moedas.");
      EXPECT_EQ(shell->modalCount(), 0u);
    }
    EXPECT_FALSE(page.quizButton().get_visible());
    // Destroying the page could be taken for leaving the video early; the count staying at 1 shows
    // that no second record follows the pass. The page reference is dead from here on.
    item.reset();
    backend.roundTrip();
    EXPECT_EQ(historyPosts().size(), 1u) << "nothing more at disposal";
  }
}

// A second click (or a key press) while the answer is on its way sends
// nothing more; the reply then counts once.
TEST_F(QuizGateTest, ASecondClickWhileTheAnswerIsOnItsWaySendsNothing) {
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(2)));
  // The request stays open until answerHeld(), which keeps the gate waiting long enough for the
  // second click.
  backend.on("POST", kSubmitPath, Reply::never());
  VideoPlayerItem& page = openAtTheEnd();
  QuizGate& gate = page.quizGate();
  ASSERT_TRUE(gate.showing());
  answerAll(gate, {0, 0});
  gate.sendButton().clicked();
  EXPECT_FALSE(gate.sendButton().get_sensitive());
  gate.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requests("POST", kSubmitPath) == 1; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(requests("POST", kSubmitPath), 1u);
  backend.answerHeld(Reply::json(200, {{"success", false}}));
  ASSERT_TRUE(test::pumpUntil([&] { return gate.attempts() == 1; }));
  // Another turn gives a doubled reply or a late request the chance to appear before the counts
  // are checked again.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(gate.attempts(), 1);
  EXPECT_EQ(requests("POST", kSubmitPath), 1u);
}

// The page goes in the same turn as the send, before the answers could
// leave: they are still recorded, and the reply touches nothing.
TEST_F(QuizGateTest, AnswersSentAsThePageGoesStillArrive) {
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(2)));
  backend.on("POST", kSubmitPath, Reply::json(200, {{"success", true}}));
  VideoPlayerItem& page = openAtTheEnd();
  QuizGate& gate = page.quizGate();
  ASSERT_TRUE(gate.showing());
  answerAll(gate, {1, 1});
  gate.sendButton().clicked();
  closePage();
  // The page and gate references must not be used after closePage(), so the checks go by what the
  // backend received and by the shell, which outlives the page.
  ASSERT_TRUE(test::pumpUntil([&] { return requests("POST", kSubmitPath) == 1; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(QuizGateTest, EveryQuestionHasItsOwnAnswer) {
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(2)));
  backend.on("POST", kSubmitPath, Reply::json(200, {{"success", false}}));
  VideoPlayerItem& page = openAtTheEnd();
  QuizGate& gate = page.quizGate();
  ASSERT_TRUE(gate.showing());
  // Index 2 is one past the last of two questions, and gives null.
  EXPECT_EQ(gate.optionButton(2, 0), nullptr);
  answerAll(gate, {2, 1});
  ASSERT_TRUE(gate.sendButton().get_sensitive());
  gate.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return posts(kSubmitPath).size() == 1; }));
  EXPECT_EQ(posts(kSubmitPath)[0], nlohmann::json({{"answers", {2, 1}}}));
}

TEST_F(QuizGateTest, QuizThatCannotBeReadRecordsNothing) {
  backend.on("GET", kQuizPath, Reply::json(500, {{"error", "down"}}));
  VideoPlayerItem& page = openAtTheEnd();
  // The prefetch is the first GET and the retry at the end of the video is the second. The
  // loading() check is needed too, since a request is counted before its reply has been handled.
  ASSERT_TRUE(test::pumpUntil([&] { return requests("GET", kQuizPath) == 2 && !page.quizGate().loading(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return countLogged("Failed to fetch quiz for ") >= 2; }));
  EXPECT_FALSE(page.quizGate().showing());
  EXPECT_TRUE(page.quizGate().hasQuiz()) << "a failure is never \"no quiz\"";
  EXPECT_TRUE(player().playing()) << "playback resumes";
  backend.roundTrip();
  EXPECT_TRUE(historyPosts().empty());
}

TEST_F(QuizGateTest, VideoWithoutAQuizIsCompleteWithoutOne) {
  // A 404 counts as an answer, that there is no quiz, while the 500 in the test above does not. It
  // outweighs the hasQuiz flag in the video's data, and the completion is recorded without a pass.
  backend.on("GET", kQuizPath, Reply::json(404, {{"error", "no quiz"}}));
  VideoPlayerItem& page = openAtTheEnd();
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1; }));
  EXPECT_EQ(historyPosts()[0]["completionRate"], 1.0);
  EXPECT_FALSE(page.quizGate().hasQuiz());
  EXPECT_FALSE(page.quizButton().get_visible());
}

TEST_F(QuizGateTest, RewatchAfterTheLimitRecordsAndReopensTheQuiz) {
  // The stored count of 3 puts the page at the limit from the start, so this viewing is already
  // the rewatch.
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(3, 3)));
  auto p = params(video({{"hasQuiz", true}}), true, config(true));
  VideoPlayerItem& page = show(std::move(p));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized() && page.quizGate().attempts() == 3; }));
  player().emitDuration(100s);
  playThrough(0ms, 84s);
  EXPECT_TRUE(historyPosts().empty());
  // At 84 s of 100 s nothing is posted, and at 85 s the record goes out. Its completionRate is
  // 1.0, not 0.85, and the attempts return to 0.
  playThrough(84s, 85s);
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1 && page.quizGate().attempts() == 0; }));
  EXPECT_EQ(historyPosts()[0]["completionRate"], 1.0);
  EXPECT_EQ(historyPosts()[0]["quizPassed"], false);
  playThrough(85s, 100s);
  EXPECT_FALSE(page.quizGate().showing()) << "the rewatch is recorded";
  // After the rewatch record, reaching 100 s does not open the gate; the player's completed event
  // does.
  player().emitCompleted(true);
  EXPECT_TRUE(page.quizGate().showing());
  EXPECT_EQ(page.quizGate().counterLabel().get_text(), "Tentativas: 0 / 3");
}

TEST_F(QuizGateTest, PassDuringARunningRecordIsSentAfterIt) {
  backend.on("GET", kQuizPath, Reply::json(200, quizOf(3, 3)));
  // Replaces the fixture's history route: the first post is held open and the second is answered
  // at once.
  backend.onSequence("POST", "/history", {Reply::never(), Reply::json(201, {{"message", "ok"}})});
  backend.on("POST", kSubmitPath, Reply::json(200, {{"success", true}}));
  VideoPlayerItem& page = show(params(video({{"hasQuiz", true}}), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized() && page.quizGate().attempts() == 3; }));
  player().emitDuration(100s);
  playThrough(0ms, 85s);
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1; }));
  // The rewatch record is still on its way when the quiz is passed.
  page.quizGate().trigger();
  ASSERT_TRUE(page.quizGate().showing());
  answerAll(page.quizGate(), {1, 1, 1});
  page.quizGate().sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.quizGate().passed(); }));
  // The pass is already known, but its record waits for the held one, so the count must still be 1
  // after a round trip. Releasing the first reply lets the second post go.
  backend.roundTrip();
  EXPECT_EQ(historyPosts().size(), 1u);
  backend.answerHeld(Reply::json(201, {{"message", "ok"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 2; }));
  EXPECT_EQ(historyPosts()[0]["quizPassed"], false);
  EXPECT_EQ(historyPosts()[1]["quizPassed"], true);
  EXPECT_EQ(historyPosts()[1]["completionRate"], 1.0);
}

}  // namespace
}  // namespace quorlen::app
