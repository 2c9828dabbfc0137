/*
 * Checks the HTTP layer beneath the provider: what each operation sends, which replies it accepts,
 * and what it returns and logs otherwise. Reads and yes/no results are first turned into strings,
 * so that one table can hold all operations and one loop can run them. The table from operations()
 * serves both the signed-out and the signed-in run; the rules for replies have a table of their
 * own, where each case replaces a route just before its call. The log grows across cases, so it is
 * judged by its length before and after a call.
 */
#include "app/learning/track_service.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/unit/learning/track_backend_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using services::TrackService;

// A result in one comparable line: "ok <json>", "none" or "true"/"false".
std::string summaryOf(const TrackService::Read& read) { return read.ok() ? "ok " + read.json->dump() : "none"; }
std::string summaryOf(bool flag) { return flag ? "true" : "false"; }

// Takes the task by value, so that the coroutine owns it while it is suspended. Callers pass a
// temporary, and a reference to it would be dangling by the time it is awaited. A read of an empty
// list gives "ok []", a failed one "none".
async::Task<std::string> summarised(async::Task<TrackService::Read> read) {
  TrackService::Read result = co_await read;
  co_return summaryOf(result);
}

// The same for operations that answer yes or no. The overload is picked by the type of the task,
// so the rows of the tables look alike for both.
async::Task<std::string> summarised(async::Task<bool> flag) {
  bool result = co_await flag;
  co_return summaryOf(result);
}

class TrackServiceTest : public TrackBackendFixture {
 protected:
  // One row joins a call with the request it must send and, in signedOut, the summary it must give
  // without a session. That value depends on the kind of result: "ok []" for lists, "none" for
  // single objects, "false" for yes/no operations.
  struct Operation {
    const char* name;
    std::function<async::Task<std::string>()> call;
    const char* method;
    const char* path;  // as sent, percent-encoded
    std::string body;  // JSON; empty when none is sent
    const char* signedOut;
  };

  // The ten operations, with an id that must stay one path segment.
  std::vector<Operation> operations() {
    // Sent raw, the slash would split the path and the question mark would start a query. Escaped,
    // "a/b?c" becomes "a%2Fb%3Fc".
    const std::string id = "a/b?c";
    const nlohmann::json fields = {{"title", "Nova"}, {"videos", {{{"videoId", "demo-acme-1"}, {"order", 1}}}}};
    // The lambdas hold copies of id and fields besides `this`, so the rows can still be called
    // after this method has returned, as long as the fixture lives.
    return {
        {"my tracks", [=, this] { return summarised(service->getMyTracks()); }, "GET", "/api/tracks/my-tracks", "",
         "ok []"},
        {"details", [=, this] { return summarised(service->getTrackDetails(id)); }, "GET", "/api/tracks/a%2Fb%3Fc", "",
         "none"},
        {"join", [=, this] { return summarised(service->joinTrack(id)); }, "POST", "/api/tracks/a%2Fb%3Fc/join", "",
         "false"},
        {"company tracks", [=, this] { return summarised(service->getAdminTracks()); }, "GET", "/api/b2b/tracks", "",
         "ok []"},
        {"create", [=, this] { return summarised(service->createTrack(fields)); }, "POST", "/api/b2b/tracks",
         fields.dump(), "none"},
        {"update", [=, this] { return summarised(service->updateTrack(id, fields)); }, "PUT",
         "/api/b2b/tracks/a%2Fb%3Fc", fields.dump(), "none"},
        {"delete", [=, this] { return summarised(service->deleteTrack(id)); }, "DELETE", "/api/b2b/tracks/a%2Fb%3Fc",
         "", "false"},
        {"progress report", [=, this] { return summarised(service->getTrackProgressReport(id)); }, "GET",
         "/api/b2b/tracks/a%2Fb%3Fc/progress", "", "ok []"},
        {"pending sign-offs", [=, this] { return summarised(service->fetchPendingSignoffs()); }, "GET",
         "/api/b2b/tracks/pending-signoffs", "", "ok []"},
        // An approval without notes still sends "notes".
        {"sign-off", [=, this] { return summarised(service->submitManagerSignoff(id, true, "")); }, "POST",
         "/api/b2b/tracks/progress/a%2Fb%3Fc/signoff", R"({"approved":true,"notes":""})", "false"},
    };
  }
};

// No account is signed in, so the service has to decide before it sends anything. The empty error
// log shows that this state is not treated as a failure.
TEST_F(TrackServiceTest, SignedOutEveryOperationGivesItsNeutralValueWithoutARequest) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(test::await(op.call()), op.signedOut);
  }
  // A request sent by mistake could still be under way; the round trip lets it arrive before the
  // list is read.
  backend.roundTrip();
  EXPECT_TRUE(trackRequests().empty());
  EXPECT_TRUE(errorLines().empty()) << logs.joined();
}

TEST_F(TrackServiceTest, EveryOperationSendsItsRequestWithTheBearerTokenOnly) {
  signIn("carla@acme.demo");
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    const std::size_t before = trackRequests().size();
    // The result is dropped, because the backend may well refuse such an id; only the request
    // counts here.
    test::await(op.call());
    const auto requests = trackRequests();
    // Exactly one more: a call may neither stay silent nor repeat itself. It also ensures that
    // back() below is the request of this operation.
    ASSERT_EQ(requests.size(), before + 1);
    const test::RecordedRequest& r = requests.back();
    EXPECT_EQ(r.method, op.method);
    EXPECT_EQ(r.path, op.path);
    EXPECT_EQ(r.query, "");
    EXPECT_EQ(r.header("Authorization"), "Bearer demo-token-b2b-mgr");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("x-api-key"), std::nullopt);
    if (op.body.empty()) {
      EXPECT_EQ(r.body, "");
    } else {
      // Compared as parsed JSON, so spacing does not matter. The order of members does, since this
      // Json type keeps them in the order in which they were written.
      EXPECT_EQ(Json::parse(r.body), Json::parse(op.body));
    }
  }
}

// Separates two kinds of failure. A status that is not accepted gives the neutral value in
// silence, while a missing reply or one of the wrong shape gives it together with one log line.
TEST_F(TrackServiceTest, OnlyTheAcceptedStatusesAndKindsOfReplyCount) {
  signIn("carla@acme.demo");
  // Results are compared as dumped text, where the order of keys counts. _id before title is the
  // order written here and also the sorted order, so both dumps agree.
  const Json track = {{"_id", "t1"}, {"title", "Trilha"}};
  // pattern is the route to replace, with :id standing for one path segment, and result is the
  // summary expected from the call. A null `logged` means that the log may not grow.
  struct Case {
    const char* name;
    const char* method;
    const char* pattern;
    test::Reply reply;
    std::function<async::Task<std::string>()> call;
    std::string result;
    const char* logged;  // the start of the one log line, or none
  };
  // The accepted statuses differ by operation. Create takes 200 and 201, delete takes 200 and 204
  // but not 202, and join takes 201, while update, sign-off and the list of my tracks turn 201
  // down.
  std::vector<Case> cases = {
      {"create answered 201", "POST", "/api/b2b/tracks", test::Reply::json(201, track),
       [this] {
         return summarised(service->createTrack({{"title", "Trilha"}}));
       },
       "ok " + track.dump(), nullptr},
      {"create answered 200 is stored all the same", "POST", "/api/b2b/tracks", test::Reply::json(200, track),
       [this] {
         return summarised(service->createTrack({{"title", "Trilha"}}));
       },
       "ok " + track.dump(), nullptr},
      {"create answered 204", "POST", "/api/b2b/tracks", test::Reply::empty(204),
       [this] {
         return summarised(service->createTrack({{"title", "Trilha"}}));
       },
       "none", nullptr},
      {"create answered a list", "POST", "/api/b2b/tracks", test::Reply::json(201, Json::array({track})),
       [this] {
         return summarised(service->createTrack({{"title", "Trilha"}}));
       },
       "none", "Error creating track: "},
      {"update answered 201", "PUT", "/api/b2b/tracks/:id", test::Reply::json(201, track),
       [this] {
         return summarised(service->updateTrack("t1", {{"title", "Trilha"}}));
       },
       "none", nullptr},
      {"delete answered 200", "DELETE", "/api/b2b/tracks/:id", test::Reply::json(200, Json{{"message", "ok"}}),
       [this] { return summarised(service->deleteTrack("t1")); }, "true", nullptr},
      {"delete answered 204", "DELETE", "/api/b2b/tracks/:id", test::Reply::empty(204),
       [this] { return summarised(service->deleteTrack("t1")); }, "true", nullptr},
      {"delete answered 202", "DELETE", "/api/b2b/tracks/:id", test::Reply::empty(202),
       [this] { return summarised(service->deleteTrack("t1")); }, "false", nullptr},
      {"join answered 201", "POST", "/api/tracks/:id/join", test::Reply::json(201, Json::object()),
       [this] { return summarised(service->joinTrack("t1")); }, "true", nullptr},
      {"join answered 409", "POST", "/api/tracks/:id/join", test::Reply::json(409, Json{{"error", "já inscrito"}}),
       [this] { return summarised(service->joinTrack("t1")); }, "false", nullptr},
      {"join without an answer", "POST", "/api/tracks/:id/join", test::Reply::closeConnection(),
       [this] { return summarised(service->joinTrack("t1")); }, "false", "Error joining track: "},
      {"my tracks answered an object", "GET", "/api/tracks/my-tracks", test::Reply::json(200, track),
       [this] { return summarised(service->getMyTracks()); }, "none", "Error fetching my tracks: "},
      {"my tracks answered 500", "GET", "/api/tracks/my-tracks", test::Reply::json(500, Json::array()),
       [this] { return summarised(service->getMyTracks()); }, "none", nullptr},
      {"my tracks answered 201", "GET", "/api/tracks/my-tracks", test::Reply::json(201, Json::array()),
       [this] { return summarised(service->getMyTracks()); }, "none", nullptr},
      {"details answered a list", "GET", "/api/tracks/:id", test::Reply::json(200, Json::array({track})),
       [this] { return summarised(service->getTrackDetails("t1")); }, "none", "Error fetching track details: "},
      {"details answered text", "GET", "/api/tracks/:id", test::Reply::text(200, "<html>"),
       [this] { return summarised(service->getTrackDetails("t1")); }, "none", "Error fetching track details: "},
      {"company tracks without an answer", "GET", "/api/b2b/tracks", test::Reply::closeConnection(),
       [this] { return summarised(service->getAdminTracks()); }, "none", "Error fetching admin tracks: "},
      {"an empty list is an answer", "GET", "/api/b2b/tracks/pending-signoffs", test::Reply::json(200, Json::array()),
       [this] { return summarised(service->fetchPendingSignoffs()); }, "ok []", nullptr},
      {"sign-off answered 201", "POST", "/api/b2b/tracks/progress/:id/signoff", test::Reply::json(201, Json::object()),
       [this] { return summarised(service->submitManagerSignoff("p1", false, "refazer")); }, "false", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the place of the reply set by an earlier row, so rows for the same route, such as the
    // three for delete, do not affect each other.
    backend.on(c.method, c.pattern, c.reply);
    // Only growth is checked: starting from two lines, a logged failure must make three, and a
    // silent refusal must leave two.
    const std::size_t logged = errorLines().size();
    EXPECT_EQ(test::await(c.call()), c.result);
    const auto lines = errorLines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), logged + 1) << logs.joined();
      EXPECT_EQ(lines.back().rfind(c.logged, 0), 0u) << lines.back();
      EXPECT_GT(lines.back().size(), std::string(c.logged).size()) << "the failure's own text follows";
    } else {
      EXPECT_EQ(lines.size(), logged) << logs.joined();
    }
  }
}

// The failure text is the bare cause, here the status, with no introduction. The provider's error
// messages put their own prefix before such a text.
TEST_F(TrackServiceTest, AFailedReadSaysWhy) {
  signIn("bruno@acme.demo");
  backend.on("GET", "/api/tracks/my-tracks", test::Reply::json(503, Json::object()));
  TrackService::Read refused = test::await(service->getMyTracks());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure, "status 503");

  backend.on("GET", "/api/tracks/my-tracks", test::Reply::json(200, Json::array()));
  // An empty list must stay distinct from a failed read, or a caller could not tell "nothing
  // there" from "not known".
  TrackService::Read empty = test::await(service->getMyTracks());
  ASSERT_TRUE(empty.ok());
  // Dereferenced only after the check above, since a read that is not ok need not hold any JSON.
  EXPECT_EQ(*empty.json, nlohmann::json::array());
  EXPECT_EQ(empty.failure, "");
}

}  // namespace
}  // namespace quorlen::app
