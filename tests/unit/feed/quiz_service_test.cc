/*
 * Runs the quiz client's fetch and submit calls against a test backend and checks what reaches the
 * caller, what goes over the wire and what is logged. The tests route canned replies through the
 * fixture's backend, then call either the live client set or, for a case without a reply, the
 * refusing one. The last test adds no routes and plays through the sample quiz, so its steps build
 * on one another and must stay in order.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using test::Reply;
using Outcome = QuizService::Fetched::Outcome;

class QuizServiceTest : public FeedFixture {};

TEST_F(QuizServiceTest, FetchTellsAQuizNoQuizAndAFailedReadApart) {
  signIn();
  const json quiz = {{"questions", {{{"text", "Q?"}, {"options", {"a", "b"}}}}}, {"attempts", 1}, {"passed", false}};
  struct Case {
    std::string name;
    std::optional<Reply> reply;  // none: the connection is refused
    Outcome outcome;
    std::string logged;  // empty: no log line at all
  };
  const std::vector<Case> cases = {
      {"quiz", Reply::json(200, quiz), Outcome::Quiz, ""},
      {"no quiz", Reply::json(404, {{"error", "Quiz não encontrado."}}), Outcome::NoQuiz, ""},
      {"no questions", Reply::json(200, {{"questions", json::array()}, {"attempts", 0}, {"passed", false}}),
       Outcome::NoQuiz, ""},
      {"questions missing", Reply::json(200, {{"attempts", 0}}), Outcome::NoQuiz, ""},
      {"server error", Reply::json(500, {{"error", "x"}}), Outcome::Failed, "Failed to fetch quiz for v1: 500"},
      {"refused", Reply::json(403, {{"error", "x"}}), Outcome::Failed, "Failed to fetch quiz for v1: 403"},
      {"a list", Reply::json(200, json::array()), Outcome::Failed, "Error fetching quiz: "},
      {"questions that are no list", Reply::json(200, {{"questions", "Q?"}}), Outcome::Failed, "Error fetching quiz: "},
      {"HTML page", Reply::text(200, "<html>oops</html>", "text/html"), Outcome::Failed, "Error fetching quiz: "},
      {"no connection", std::nullopt, Outcome::Failed, "Error fetching quiz: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's route and recorded requests. The sign-in stays, since the session
    // lives on the client's side.
    backend.reset();
    if (c.reply) backend.on("GET", "/api/b2b/quiz/:id", *c.reply);
    test::LogCapture lines;
    auto fetched = run((c.reply ? live : refusing).quiz->fetchQuiz("v1"));
    EXPECT_EQ(fetched.outcome, c.outcome);
    // Anything but a quiz must come with a null value, even where a body arrived: the reply with
    // an empty question list has attempts and passed, and neither is handed on.
    EXPECT_EQ(fetched.quiz, c.outcome == Outcome::Quiz ? quiz : json());
    // An ordinary absence must log nothing at all, while for a failure only the given piece of
    // text has to occur, which leaves the wording after "Error fetching quiz: " open.
    if (c.logged.empty()) {
      EXPECT_TRUE(lines.lines().empty()) << lines.joined();
    } else {
      EXPECT_TRUE(lines.contains(c.logged)) << lines.joined();
    }
    EXPECT_FALSE(logsShowToken(lines)) << lines.joined();
  }
}

TEST_F(QuizServiceTest, BothCallsSendTheIdAsOneSegmentWithTheTokenOnly) {
  backend.on("GET", "/api/b2b/quiz/:id", Reply::json(404, json::object()));
  backend.on("POST", "/api/b2b/quiz/:id/submit", Reply::json(200, {{"success", true}}));

  // Signed out the calls are still made, without a token.
  EXPECT_EQ(run(live.quiz->fetchQuiz("a/b")).outcome, Outcome::NoQuiz);
  // The outcome above can't prove the escaping: a raw "a/b" would make two segments, match no
  // route and get a 404 as well. Only the recorded path shows it.
  EXPECT_EQ(onlyRequestTo("/api/b2b/quiz/a%2Fb").header("Authorization"), std::nullopt);

  signIn();
  run(live.quiz->fetchQuiz("a/b"));
  EXPECT_EQ(run(live.quiz->submitQuiz("a/b", json::array({0, nullptr, 2}))), json({{"success", true}}));

  const auto fetches = requestsTo("/api/b2b/quiz/a%2Fb");
  // The first of the two is the signed-out fetch from above, so only the second is checked for the
  // token below.
  ASSERT_EQ(fetches.size(), 2u);
  const auto submit = onlyRequestTo("/api/b2b/quiz/a%2Fb/submit");
  EXPECT_EQ(submit.method, "POST");
  // An unanswered question stays in its place as null, so the answers after it keep their
  // positions.
  EXPECT_EQ(submit.body, R"({"answers":[0,null,2]})");
  for (const auto& sent : {fetches[1], submit}) {
    SCOPED_TRACE(sent.path);
    EXPECT_EQ(sent.params.at("id"), "a/b");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
  }
}

TEST_F(QuizServiceTest, SubmitHandsOverAnyObjectReplyAndNothingElse) {
  signIn();
  struct Case {
    std::string name;
    std::optional<Reply> reply;
    std::optional<json> expected;
    bool logged;
  };
  // The status plays no part in what is handed over: a 403 with a JSON object reaches the caller
  // unchanged, while a 200 with a list gives nothing and is logged.
  const std::vector<Case> cases = {
      {"refusal explained", Reply::json(403, {{"error", "no"}}), json({{"error", "no"}}), false},
      {"judged", Reply::json(200, {{"success", false}, {"attempts", 2}}), json({{"success", false}, {"attempts", 2}}),
       false},
      {"HTML error page", Reply::text(502, "<html><body>Bad gateway</body></html>", "text/html"), std::nullopt, true},
      {"a list", Reply::json(200, json::array()), std::nullopt, true},
      {"no connection", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    if (c.reply) backend.on("POST", "/api/b2b/quiz/:id/submit", *c.reply);
    test::LogCapture lines;
    EXPECT_EQ(run((c.reply ? live : refusing).quiz->submitQuiz("v1", json::array({1}))), c.expected);
    EXPECT_EQ(lines.contains("Error submitting quiz: "), c.logged) << lines.joined();
    EXPECT_FALSE(logsShowToken(lines)) << lines.joined();
  }
}

TEST_F(QuizServiceTest, DemoQuizIsJudgedCountedAndPassedPerLearner) {
  signIn();
  const std::string video = "demo-acme-1";
  auto first = run(live.quiz->fetchQuiz(video));
  ASSERT_EQ(first.outcome, Outcome::Quiz) << logs.joined();
  ASSERT_EQ(first.quiz["questions"].size(), 3u);
  for (const auto& q : first.quiz["questions"]) {
    EXPECT_TRUE(q["text"].is_string()) << q.dump();
    EXPECT_EQ(q["options"].size(), 3u);
  }
  EXPECT_EQ(first.quiz["attempts"], 0);
  EXPECT_EQ(first.quiz["passed"], false);
  EXPECT_EQ(run(live.quiz->fetchQuiz("demo-acme-2")).outcome, Outcome::NoQuiz);

  // The sample quiz carries the right option of each question in correctIndex, so the answers are
  // built from the reply rather than written out here.
  json correct = json::array();
  for (const auto& q : first.quiz["questions"]) correct.push_back(q["correctIndex"]);
  json wrong = correct;
  // Moves the last answer to another existing option: with three options, 0 becomes 1 and 2 wraps
  // round to 0.
  wrong[2] = (wrong[2].get<int>() + 1) % 3;
  json unanswered = correct;
  unanswered[0] = nullptr;

  // A missing reply turns into null, whose members read as null, so the expectations below fail
  // instead of the test breaking off.
  auto failed = run(live.quiz->submitQuiz(video, wrong)).value_or(json());
  EXPECT_EQ(failed["success"], false);
  EXPECT_EQ(failed["attempts"], 1);
  EXPECT_EQ(failed["newCertificate"], false);
  EXPECT_EQ(run(live.quiz->submitQuiz(video, unanswered)).value_or(json())["attempts"], 2);

  auto passed = run(live.quiz->submitQuiz(video, correct)).value_or(json());
  EXPECT_EQ(passed["success"], true);
  EXPECT_EQ(passed["newCertificate"], true);
  // Passing again still succeeds but must not announce a second certificate.
  EXPECT_EQ(run(live.quiz->submitQuiz(video, correct)).value_or(json())["newCertificate"], false);

  auto after = run(live.quiz->fetchQuiz(video));
  EXPECT_EQ(after.quiz["passed"], true);
  // Only the two failed submissions count: wrong gives 1, unanswered gives 2, and the two correct
  // ones leave it at 2.
  EXPECT_EQ(after.quiz["attempts"], 2);

  // Another learner of the company starts afresh.
  run(auth->logout());
  signIn(kManagerEmail);
  auto other = run(live.quiz->fetchQuiz(video));
  EXPECT_EQ(other.quiz["attempts"], 0);
  EXPECT_EQ(other.quiz["passed"], false);
}

}  // namespace
}  // namespace quorlen::services
