/*
 * Drives the interaction service's calls from one table, so that requests, status handling and
 * failures are checked alike for each call. A row holds the expected request and a function that
 * makes the call; interactionJson() turns its differing result types into JSON that can be
 * compared. The table tests replace the demo's routes with one scripted reply per call through
 * answer(), while the last test keeps the demo's routes and follows their state across calls.
 */
#include <functional>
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

json interactionValue(std::optional<json> value) { return value ? *value : json(); }
// The status is kept next to the body, so a refused post such as 403 stays distinct from null,
// which stands for no answer at all.
json interactionValue(std::optional<InteractionService::Answer> value) {
  return value ? json{{"statusCode", value->statusCode}, {"body", value->body}} : json();
}
// A failed list becomes the string "failed" and not an empty array, since a video without comments
// also gives an empty array.
json interactionValue(InteractionService::Comments comments) {
  return comments.failed ? json("failed") : comments.list;
}

// Every result as JSON (none as null, a failed list as "failed"), so one
// table holds them all.
template <typename T>
async::Task<json> interactionJson(async::Task<T> task) {
  // The task is held by value in this coroutine's frame, so it lives until the inner await ends;
  // overload resolution then picks the conversion from T.
  co_return interactionValue(co_await task);
}

// One row per service call. The function takes the service as its argument, so the same row runs
// against the live or the refusing set.
struct InteractionCall {
  std::string name;
  std::string method;
  // The pattern registers the reply, while the path below is what the request record holds. For
  // "/social/follow/:id" and the id "../x" that path is "/social/follow/..%2Fx".
  std::string route;  // backend pattern
  std::string path;   // as sent
  std::function<async::Task<json>(InteractionService&)> call;
  std::string body;  // as sent; empty: none
  std::string failureLog;
};

// The ids contain a slash on purpose: "../x" has to arrive as one escaped path segment, and "v/1"
// has to survive in a body and in a query.
std::vector<InteractionCall> interactionCalls() {
  return {
      {"likeVideo", "POST", "/likes", "/likes",
       [](InteractionService& s) { return interactionJson(s.likeVideo("v/1")); }, R"({"videoId":"v/1"})",
       "Error liking video: "},
      {"fetchComments", "GET", "/comments", "/comments",
       [](InteractionService& s) { return interactionJson(s.fetchComments("v/1")); }, "", "Error fetching comments: "},
      {"postComment", "POST", "/comments", "/comments",
       [](InteractionService& s) { return interactionJson(s.postComment("v/1", "Ótimo vídeo!")); },
       R"({"videoId":"v/1","text":"Ótimo vídeo!"})", "Error posting comment: "},
      {"toggleFollow", "POST", "/social/follow/:id", "/social/follow/..%2Fx",
       [](InteractionService& s) { return interactionJson(s.toggleFollow("../x")); }, "", "Error toggling follow: "},
      {"checkFollowStatus", "GET", "/social/status/:id", "/social/status/..%2Fx",
       [](InteractionService& s) { return interactionJson(s.checkFollowStatus("../x")); }, "",
       "Error checking follow status: "},
      {"reportVideo", "POST", "/moderation/report", "/moderation/report",
       [](InteractionService& s) { return interactionJson(s.reportVideo("v/1", "Spam")); },
       R"({"videoId":"v/1","reason":"Spam"})", "Error reporting video: "},
  };
}

class InteractionServiceTest : public FeedFixture {
 protected:
  json call(const InteractionCall& c, Services& on) { return run(c.call(*on.interactions)); }
  // The reset comes first because it drops the routes as well, including the one about to be set.
  // onlyRequestTo() also relies on it to start each call with an empty request record, since two
  // rows share "/comments".
  void answer(const InteractionCall& c, Reply reply) {
    backend.reset();
    backend.on(c.method, c.route, std::move(reply));
  }
};

TEST_F(InteractionServiceTest, RequestsCarryTheTokenOnlyAndTheCommentListNoHeaderAtAll) {
  signIn();
  for (const auto& c : interactionCalls()) {
    SCOPED_TRACE(c.name);
    // An empty object is not a valid comment list, but the results are ignored here; what counts
    // is the request that was sent.
    answer(c, Reply::json(200, json::object()));
    call(c, live);
    const auto sent = onlyRequestTo(c.path);
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.body, c.body);
    EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
    if (c.name == "fetchComments") {
      EXPECT_EQ(sent.queryValue("videoId"), "v/1");
      EXPECT_EQ(sent.header("Authorization"), std::nullopt);
      EXPECT_EQ(sent.header("Content-Type"), std::nullopt);
    } else {
      EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
      EXPECT_EQ(sent.header("Content-Type"), "application/json");
    }
    if (c.route.find(":id") != std::string::npos) {
      // The backend hands out the decoded segment, so the escaping seen in the path is undone
      // exactly once.
      EXPECT_EQ(sent.params.at("id"), "../x");
    }
  }

  // Nobody signed in: the same requests, without a token.
  run(auth->logout());
  for (const auto& c : interactionCalls()) {
    SCOPED_TRACE(c.name + " signed out");
    answer(c, Reply::json(200, json::object()));
    call(c, live);
    EXPECT_EQ(onlyRequestTo(c.path).header("Authorization"), std::nullopt);
  }
}

// Pins which statuses count as success. A like or a follow status is accepted with 200 but not
// with 201, and toggling a follow takes either. Posting a comment and reporting hand any status
// back with its body, leaving the judgement to the caller.
TEST_F(InteractionServiceTest, EachCallJudgesTheStatusAsItsCallerNeeds) {
  signIn();
  const json like = {{"likes", 11}, {"isLiked", true}};
  struct Case {
    std::string call;
    Reply reply;
    json expected;
  };
  const std::vector<Case> cases = {
      {"likeVideo", Reply::json(200, like), like},
      {"likeVideo", Reply::json(201, like), json()},
      {"likeVideo", Reply::json(401, {{"error", "x"}}), json()},
      {"fetchComments", Reply::json(200, json::array({{{"text", "Oi"}}})), json::array({{{"text", "Oi"}}})},
      {"fetchComments", Reply::json(200, json::array()), json::array()},
      {"fetchComments", Reply::json(500, json::array()), "failed"},
      {"postComment", Reply::json(201, {{"ok", true}}), {{"statusCode", 201}, {"body", R"({"ok":true})"}}},
      {"postComment",
       Reply::text(403, "Comentários desativados"),
       {{"statusCode", 403}, {"body", "Comentários desativados"}}},
      {"toggleFollow", Reply::json(201, {{"following", true}}), {{"following", true}}},
      {"toggleFollow", Reply::json(200, {{"following", false}}), {{"following", false}}},
      {"toggleFollow", Reply::json(404, {{"following", true}}), json()},
      {"checkFollowStatus", Reply::json(200, {{"following", true}}), {{"following", true}}},
      {"checkFollowStatus", Reply::json(201, {{"following", true}}), json()},
      {"checkFollowStatus", Reply::json(404, {{"following", true}}), json()},
      {"reportVideo", Reply::json(201, json::object()), {{"statusCode", 201}, {"body", "{}"}}},
      {"reportVideo", Reply::empty(500), {{"statusCode", 500}, {"body", ""}}},
  };
  for (const auto& c : cases) {
    for (const auto& candidate : interactionCalls()) {
      // Cases name their call, and this picks the matching row, so several cases can share one
      // row.
      if (candidate.name != c.call) continue;
      SCOPED_TRACE(c.call + " answered " + std::to_string(c.reply.status) + " " + c.reply.body);
      answer(candidate, c.reply);
      // This capture opens after sign-in and setup, so it holds just the lines of the call below.
      // A status the service turns down is an ordinary answer and must leave no log line.
      test::LogCapture lines;
      EXPECT_EQ(call(candidate, live), c.expected);
      EXPECT_TRUE(lines.lines().empty()) << lines.joined();
    }
  }
}

TEST_F(InteractionServiceTest, FailuresAreLoggedWithoutTheTokenAndGiveTheNeutralValue) {
  signIn();
  for (const auto& c : interactionCalls()) {
    const json neutral = c.name == "fetchComments" ? json("failed") : json();
    // These two calls return the body as plain text, so an HTML page is a valid answer to them and
    // the JSON failures do not apply.
    const bool readsJson = c.name != "postComment" && c.name != "reportVideo";
    struct Failure {
      std::string name;
      std::optional<Reply> reply;  // none: the connection is refused
    };
    // The bytes FF FE are not valid UTF-8 although the reply declares that charset, so decoding
    // fails even for the calls that never parse JSON.
    std::vector<Failure> failures = {{"no connection", std::nullopt},
                                     {"malformed text", Reply::bytes(200, "\xff\xfe", "text/plain; charset=utf-8")}};
    if (readsJson) {
      failures.push_back({"not JSON", Reply::text(200, "<html></html>", "text/html")});
      // The wrong type depends on the call: the comment list wants an array and gets an object,
      // while the others want an object and get a number.
      failures.push_back({"wrong JSON type", Reply::json(200, c.name == "fetchComments" ? json::object() : json(1))});
    }
    for (const auto& f : failures) {
      SCOPED_TRACE(c.name + ": " + f.name);
      test::LogCapture lines;
      json result;
      if (f.reply) {
        answer(c, *f.reply);
        result = call(c, live);
      } else {
        // The refusing set shares the signed-in session, so a token is at hand that could leak
        // into the log.
        result = call(c, refusing);
      }
      EXPECT_EQ(result, neutral);
      EXPECT_TRUE(lines.contains(c.failureLog)) << lines.joined();
      EXPECT_FALSE(logsShowToken(lines)) << lines.joined();
    }
  }
}

TEST_F(InteractionServiceTest, DemoKeepsLikesCommentsFollowsAndReportsPerUser) {
  signIn();
  const std::string video = "demo-acme-2";
  auto liked = run(live.interactions->likeVideo(video)).value_or(json());
  EXPECT_EQ(liked["isLiked"], true);
  // The count is read after the first toggle has added the like, so the second toggle has to give
  // exactly one less.
  const auto likes = liked["likes"].get<int>();
  auto unliked = run(live.interactions->likeVideo(video)).value_or(json());
  EXPECT_EQ(unliked["isLiked"], false);
  EXPECT_EQ(unliked["likes"], likes - 1);

  auto before = run(live.interactions->fetchComments(video));
  ASSERT_FALSE(before.failed);
  auto posted = run(live.interactions->postComment(video, "Muito útil"));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->statusCode, 201);
  auto after = run(live.interactions->fetchComments(video));
  ASSERT_EQ(after.list.size(), before.list.size() + 1);
  EXPECT_EQ(after.list.back()["text"], "Muito útil");
  EXPECT_EQ(after.list.back()["username"], "bruno");
  EXPECT_EQ(after.list.back()["userId"], "b2b-user");
  // Text made of blanks is refused with 400, and the refusal still arrives as an answer with a
  // status.
  EXPECT_EQ(run(live.interactions->postComment(video, "  ")).value_or(InteractionService::Answer{}).statusCode, 400);

  EXPECT_EQ(run(live.interactions->checkFollowStatus("b2b-mgr")).value_or(json())["following"], false);
  EXPECT_EQ(run(live.interactions->toggleFollow("b2b-mgr")).value_or(json())["following"], true);
  EXPECT_EQ(run(live.interactions->checkFollowStatus("b2b-mgr")).value_or(json())["following"], true);
  EXPECT_EQ(run(live.interactions->toggleFollow("../x")), std::nullopt);

  EXPECT_EQ(run(live.interactions->reportVideo(video, "Conteúdo impróprio"))
                .value_or(InteractionService::Answer{})
                .statusCode,
            201);

  // Signed out, only the public list answers.
  run(auth->logout());
  EXPECT_EQ(run(live.interactions->likeVideo(video)), std::nullopt);
  // The unchanged size also shows that the blank comment was not stored.
  EXPECT_EQ(run(live.interactions->fetchComments(video)).list.size(), after.list.size());
}

}  // namespace
}  // namespace quorlen::services
