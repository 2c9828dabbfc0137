/*
 * Sends HTTP requests to the demo backend as different users and checks that its moderation, tip,
 * video and track routes agree with one another. A test typically changes something through one
 * route and reads the effect through another, for instance a report filed by a learner and then
 * listed for a manager. The call helper picks the token and company key from the user's name, and
 * list builds on it for reads that must succeed. Expected counts start from the installed demo
 * rows, so a change to those rows changes the numbers here.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_feed.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/backend/sample_data_ugc.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr const char* kAcmeKey = "DEMO_B2B_ACME_KEY";

// What the console moderates and the tracks it manages, as the demo backend
// keeps them: the feed's, the catalogue's, the tip routes and the console's
// routes act on one store.
class ModerationRoutesTest : public ::testing::Test {
 protected:
  ModerationRoutesTest() {
    installSampleData(backend);
    installCatalogueSampleData(backend);
    installFeedSampleData(backend);
    installConsoleSampleData(backend);
    installUgcSampleData(backend);
    installTrackSampleData(backend);
  }

  // Acts as the given user and waits for the reply, so consecutive calls reach the backend one
  // after another. The status is left for the caller to check, since many tests expect a refusal.
  // Without a body no JSON is set on the request.
  http::Response call(const std::string& method, const std::string& path, const std::string& user,
                      const std::optional<OrderedJson>& body = std::nullopt) {
    http::Request request(method, backend.baseUrl() + path);
    request.addHeader("Authorization", "Bearer demo-token-" + user);
    // rfind at position 0 tests for a prefix: "niche-mgr" gets the Chef Club key, while "b2b-mgr"
    // and any other name get Acme's.
    request.addHeader("x-api-key", user.rfind("niche-", 0) == 0 ? "DEMO_NICHE_CHEF_KEY" : kAcmeKey);
    if (body) request.setJson(*body);
    return await(client.send(std::move(request)));
  }

  // A status other than 200 is recorded as a failure and yields an empty array, so the caller can
  // go on without parsing an error body. ASSERT_EQ cannot be used here because it returns without
  // a value.
  Json list(const std::string& path, const std::string& user) {
    http::Response reply = call("GET", path, user);
    EXPECT_EQ(reply.status(), 200) << path << " " << reply.body();
    return reply.status() == 200 ? reply.json() : Json::array();
  }

  // The pointer refers into rows, which must outlive it; passing a temporary would leave it
  // dangling. A row without "_id" compares as an empty string, and null means that no row matched.
  static const Json* withId(const Json& rows, const std::string& id) {
    for (const Json& row : rows) {
      if (row.value("_id", "") == id) return &row;
    }
    return nullptr;
  }

  // Gives the ids in stored order. An entry's videoId is either an object describing the video,
  // from which public_id is taken, or just the id as a string.
  static std::vector<std::string> videoOrder(const Json& track) {
    std::vector<std::string> ids;
    for (const Json& entry : track["videos"]) {
      const Json& video = entry["videoId"];
      ids.push_back(video.is_object() ? video["public_id"].get<std::string>() : video.get<std::string>());
    }
    return ids;
  }

  // Members are destroyed in reverse order of declaration, so the client goes before the backend
  // it talks to.
  TestBackend backend;
  http::Client client;
};

TEST_F(ModerationRoutesTest, AcmesDemoRowsShowEveryFallback) {
  const Json reports = list("/moderation/reports", "b2b-mgr");
  ASSERT_EQ(reports.size(), 3u);
  // Collects distinct video ids: three reports on two videos means that one video was reported
  // twice.
  std::vector<std::string> videos;
  int withoutVideo = 0;
  int withoutReporter = 0;
  for (const Json& report : reports) {
    const std::string video = report["videoId"].get<std::string>();
    if (std::find(videos.begin(), videos.end(), video) == videos.end()) videos.push_back(video);
    // The negated bool adds 0 or 1, which counts the rows that lack the member.
    withoutVideo += !report.contains("video");
    withoutReporter += !report.contains("reporterId");
  }
  EXPECT_EQ(videos.size(), 2u);
  EXPECT_EQ(withoutVideo, 1);
  EXPECT_EQ(withoutReporter, 1);

  const Json tips = list("/api/b2b/ugc/pending", "b2b-mgr");
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(tips[0]["public_id"], "demo-tip-1");
  // A tip without a public id has to be addressed by its "_id", as the approval test further down
  // does.
  EXPECT_FALSE(tips[1].contains("public_id"));
  // Playable clips on the backend's own host.
  for (const Json& tip : tips) EXPECT_EQ(tip["url"].get<std::string>().rfind(backend.baseUrl() + "/media/", 0), 0u);

  const Json report = list("/api/b2b/tracks/track-integracao/progress", "b2b-mgr");
  const Json* fabio = nullptr;
  int withoutUser = 0;
  for (const Json& row : report) {
    if (!row.contains("userId")) ++withoutUser;
    // The contains check must come first: operator[] on a const JSON object is undefined for a
    // missing key, and one row has no user.
    if (row.contains("userId") && row["userId"]["_id"] == "b2b-fabio") fabio = &row;
  }
  EXPECT_EQ(withoutUser, 1);
  ASSERT_NE(fabio, nullptr);
  // Fabio's track counts as completed although his rate is below 1.0, so completion has to be read
  // from the flag and cannot be derived from the rate.
  EXPECT_TRUE((*fabio)["isFullyCompleted"].get<bool>());
  EXPECT_LT((*fabio)["progressRate"].get<double>(), 1.0);

  const Json pending = list("/api/b2b/tracks/pending-signoffs", "b2b-mgr");
  ASSERT_EQ(pending.size(), 2u);
  int bare = 0;
  // Counts the rows whose learner has neither a department nor a region; a learner with just one
  // of them does not count.
  for (const Json& row : pending) bare += !row["userId"].contains("department") && !row["userId"].contains("region");
  EXPECT_EQ(bare, 1);
}

TEST_F(ModerationRoutesTest, AReportFromTheFeedReachesTheConsoleAndGoesWithItsVideo) {
  ASSERT_EQ(call("POST", "/moderation/report", "b2b-user",
                 OrderedJson{{"videoId", "demo-acme-3"}, {"reason", "Spam"}, {"description", "Repetido."}})
                .status(),
            201);
  Json reports = list("/moderation/reports", "b2b-mgr");
  ASSERT_EQ(reports.size(), 4u);
  // Refers into reports and is valid only until that variable is assigned again further down.
  const Json& sent = reports.back();
  EXPECT_EQ(sent["videoId"], "demo-acme-3");
  // The learner sent only the video's id, a reason and a description. The title and the reporter's
  // name are added by the backend.
  EXPECT_EQ(sent["video"]["titulo"], "Boas-vindas à Acme Academy");
  EXPECT_EQ(sent["reporterId"]["username"], "bruno");
  EXPECT_EQ(sent["reason"], "Spam");
  EXPECT_EQ(sent["description"], "Repetido.");
  EXPECT_TRUE(sent["createdAt"].is_string());
  // Another company's console sees none of it.
  EXPECT_TRUE(list("/moderation/reports", "niche-mgr").empty());

  // Removing the video with two reports takes it out of the catalogue and both reports with it.
  ASSERT_EQ(call("DELETE", "/videos/demo-acme-2", "b2b-mgr").status(), 200);
  EXPECT_EQ(call("GET", "/videos/demo-acme-2", "b2b-mgr").status(), 404);
  reports = list("/moderation/reports", "b2b-mgr");
  // Of the four reports, the two on the removed video are gone, which leaves report-3 and the one
  // filed above.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["_id"], "report-3");

  EXPECT_EQ(call("DELETE", "/moderation/reports/report-3", "b2b-mgr").status(), 200);
  // The second deletion finds nothing, which shows that the first took effect and that a repeat is
  // not reported as a success.
  EXPECT_EQ(call("DELETE", "/moderation/reports/report-3", "b2b-mgr").status(), 404);
  EXPECT_EQ(list("/moderation/reports", "b2b-mgr").size(), 1u);
}

// A batch delete takes the reports of the videos it removed; a video of
// another company named in the same list stays, and so do its reports.
TEST_F(ModerationRoutesTest, ABatchDeleteTakesTheReportsOfTheVideosItRemovedOnly) {
  // Files a report on the other company's video first, so that there is something the batch delete
  // could wrongly take along.
  ASSERT_EQ(
      call("POST", "/moderation/report", "niche-user", OrderedJson{{"videoId", "demo-chef-1"}, {"reason", "Spam"}})
          .status(),
      201);
  ASSERT_EQ(list("/moderation/reports", "niche-mgr").size(), 1u);

  http::Response deleted = call("POST", "/api/b2b/videos/batch-delete", "b2b-mgr",
                                OrderedJson{{"videoIds", {"demo-acme-2", "demo-chef-1"}}});
  ASSERT_EQ(deleted.status(), 200) << deleted.body();
  // Two ids were sent and one was removed. The foreign id is skipped without failing the request,
  // so the count is the only sign of it in this reply.
  EXPECT_EQ(deleted.json()["deleted"], 1);
  EXPECT_EQ(call("GET", "/videos/demo-acme-2", "b2b-mgr").status(), 404);
  const Json acme = list("/moderation/reports", "b2b-mgr");
  ASSERT_EQ(acme.size(), 1u);
  EXPECT_EQ(acme[0]["_id"], "report-3");

  // Checked as the other company's manager, whose key selects the catalogue that holds this video.
  EXPECT_EQ(call("GET", "/videos/demo-chef-1", "niche-mgr").status(), 200);
  const Json niche = list("/moderation/reports", "niche-mgr");
  ASSERT_EQ(niche.size(), 1u);
  EXPECT_EQ(niche[0]["videoId"], "demo-chef-1");
}

TEST_F(ModerationRoutesTest, AnApprovedTipJoinsTheQuickTipsAndARejectedOneDoesNot) {
  ASSERT_EQ(call("POST", "/api/b2b/ugc/submit", "b2b-user",
                 OrderedJson{{"titulo", "Dica do Bruno"}, {"url", "https://cdn.invalid/b.mp4"}, {"public_id", "pub-b"}})
                .status(),
            201);
  Json pending = list("/api/b2b/ugc/pending", "b2b-mgr");
  // The two demo tips and the new one, which is added at the end and therefore read at index 2.
  ASSERT_EQ(pending.size(), 3u);
  // The request named no submitter; the name and department come from the signed-in learner.
  EXPECT_EQ(pending[2]["submittedBy"]["username"], "bruno");
  EXPECT_EQ(pending[2]["submittedBy"]["department"], "Vendas");

  // By "_id" when the tip has no public id; by public id otherwise.
  ASSERT_EQ(call("POST", "/api/b2b/ugc/tip-acme-2/moderate", "b2b-mgr", OrderedJson{{"status", "approved"}}).status(),
            200);
  ASSERT_EQ(call("POST", "/api/b2b/ugc/pub-b/moderate", "b2b-mgr",
                 OrderedJson{{"status", "rejected"}, {"rejectionReason", "áudio ruim"}})
                .status(),
            200);
  // A decided tip has left the queue, so a rejection cannot be turned into an approval by a second
  // call.
  EXPECT_EQ(call("POST", "/api/b2b/ugc/pub-b/moderate", "b2b-mgr", OrderedJson{{"status", "approved"}}).status(), 404);
  pending = list("/api/b2b/ugc/pending", "b2b-mgr");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["_id"], "tip-acme-1");

  const Json quickTips = list("/videos?filter=ugc", "b2b-user");
  const Json* approved = nullptr;
  for (const Json& video : quickTips) {
    EXPECT_NE(video["public_id"], "pub-b");
    // The approved tip had no public id of its own, so its "_id" takes that place among the
    // videos.
    if (video["public_id"] == "tip-acme-2") approved = &video;
  }
  ASSERT_NE(approved, nullptr);
  EXPECT_EQ((*approved)["titulo"], "Dica: organizar a rota de visitas");
  EXPECT_EQ((*approved)["url"], backend.baseUrl() + "/media/tip-acme-2.mp4");
  // The tags are an empty array and not a missing member, so a reader can iterate over them
  // without a check.
  EXPECT_EQ((*approved)["tags"], Json::array());
}

TEST_F(ModerationRoutesTest, LearnersAreRefusedByEveryModerationAndTrackRoute) {
  // The routes cover reading, changing and deleting, because a check on the reads alone would
  // leave the changes open to a learner.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/moderation/reports"},
      {"DELETE", "/moderation/reports/report-1"},
      {"GET", "/api/b2b/ugc/pending"},
      {"POST", "/api/b2b/ugc/tip-acme-1/moderate"},
      {"GET", "/api/b2b/tracks"},
      {"POST", "/api/b2b/tracks"},
      {"PUT", "/api/b2b/tracks/track-vendas"},
      {"DELETE", "/api/b2b/tracks/track-vendas"},
      {"GET", "/api/b2b/tracks/track-vendas/progress"},
      {"GET", "/api/b2b/tracks/pending-signoffs"},
      {"POST", "/api/b2b/tracks/progress/progress-b2b-user-track-seguranca/signoff"},
      {"DELETE", "/videos/demo-acme-2"},
  };
  for (const auto& [method, path] : routes) {
    SCOPED_TRACE(method + " " + path);
    std::optional<OrderedJson> body;
    // One body serves the POST and PUT routes alike, although it fits only the tip moderation. The
    // 403 is expected whatever the body says.
    if (method == "POST" || method == "PUT") body = OrderedJson{{"status", "approved"}};
    EXPECT_EQ(call(method, path, "b2b-user", body).status(), 403);
  }
  // Nothing changed on the way.
  EXPECT_EQ(list("/moderation/reports", "b2b-mgr").size(), 3u);
  EXPECT_EQ(list("/api/b2b/ugc/pending", "b2b-mgr").size(), 2u);
  EXPECT_EQ(list("/api/b2b/tracks", "b2b-mgr").size(), 4u);
  EXPECT_EQ(list("/api/b2b/tracks/pending-signoffs", "b2b-mgr").size(), 2u);
}

TEST_F(ModerationRoutesTest, ASavedTrackReadsBackInTheOrderSent) {
  // The values include the unusual ones: a negative bonus, a null deadline and an empty thumbnail.
  // The bonus and the deadline are checked below to come back as sent, neither clamped nor
  // replaced by a default.
  OrderedJson body{{"title", "Atendimento"},
                   {"description", "Nova"},
                   {"thumbnail", ""},
                   {"rewardCoinsBonus", -5},
                   {"deadlineDays", nullptr},
                   {"targetedDepartments", OrderedJson::array({"Vendas"})},
                   {"targetedUsers", OrderedJson::array({"b2b-eva"})},
                   {"videos", OrderedJson::array({OrderedJson{{"videoId", "demo-acme-3"}, {"order", 1}},
                                                  OrderedJson{{"videoId", "demo-acme-6"}, {"order", 2}},
                                                  OrderedJson{{"videoId", "demo-acme-1"}, {"order", 3}}})},
                   {"isActive", true}};
  http::Response created = call("POST", "/api/b2b/tracks", "b2b-mgr", body);
  ASSERT_EQ(created.status(), 201) << created.body();
  const std::string id = created.json()["_id"];
  // Returns a copy because the list it searches ends with the call, and the pointer from withId
  // with it. A track that is not found gives a JSON null, which the is_object check below catches.
  auto stored = [&] {
    const Json tracks = list("/api/b2b/tracks", "b2b-mgr");
    const Json* track = withId(tracks, id);
    return track ? *track : Json();
  };
  Json track = stored();
  ASSERT_TRUE(track.is_object());
  // A video the tracks do not describe is kept by its id.
  EXPECT_EQ(videoOrder(track), (std::vector<std::string>{"demo-acme-3", "demo-acme-6", "demo-acme-1"}));
  EXPECT_EQ(track["rewardCoinsBonus"], -5);
  EXPECT_TRUE(track["deadlineDays"].is_null());
  EXPECT_EQ(track["targetedUsers"], Json::array({"b2b-eva"}));

  // One video is left out and the other two change places. The stored list must match exactly, so
  // an update replaces the videos and does not merge them.
  body["videos"] = OrderedJson::array(
      {OrderedJson{{"videoId", "demo-acme-1"}, {"order", 1}}, OrderedJson{{"videoId", "demo-acme-3"}, {"order", 2}}});
  body["deadlineDays"] = 7;
  ASSERT_EQ(call("PUT", "/api/b2b/tracks/" + id, "b2b-mgr", body).status(), 200);
  track = stored();
  EXPECT_EQ(videoOrder(track), (std::vector<std::string>{"demo-acme-1", "demo-acme-3"}));
  EXPECT_EQ(track["deadlineDays"], 7);

  // Refused bodies change nothing.
  OrderedJson blank = body;
  // Everything else in the copy was accepted just above, so the blank title is the only reason for
  // the 400.
  blank["title"] = "";
  EXPECT_EQ(call("PUT", "/api/b2b/tracks/" + id, "b2b-mgr", blank).status(), 400);
  EXPECT_EQ(stored()["title"], "Atendimento");
}

TEST_F(ModerationRoutesTest, ASignOffLeavesTheQueueAndCompletesTheLearnersTrack) {
  const Json pending = list("/api/b2b/tracks/pending-signoffs", "b2b-mgr");
  // Points into pending, which therefore stays unchanged for the rest of the test.
  const Json* sergio = nullptr;
  for (const Json& row : pending) {
    if (row["userId"]["_id"] == "b2b-sergio") sergio = &row;
  }
  ASSERT_NE(sergio, nullptr);
  // The sign-off is addressed by the id of the progress row, not by that of the learner or the
  // track.
  const std::string path = "/api/b2b/tracks/progress/" + (*sergio)["_id"].get<std::string>() + "/signoff";
  // An approval without notes is refused and must leave the row in the queue, as the same path is
  // accepted on the next call.
  EXPECT_EQ(call("POST", path, "b2b-mgr", OrderedJson{{"approved", true}}).status(), 400);
  ASSERT_EQ(call("POST", path, "b2b-mgr", OrderedJson{{"approved", true}, {"notes", "ok"}}).status(), 200);
  // Once signed off, the row is no longer pending, and repeating the identical request gives 404.
  EXPECT_EQ(call("POST", path, "b2b-mgr", OrderedJson{{"approved", true}, {"notes", "ok"}}).status(), 404);

  const Json left = list("/api/b2b/tracks/pending-signoffs", "b2b-mgr");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["userId"]["_id"], "b2b-user");
  for (const Json& row : list("/api/b2b/tracks/track-seguranca/progress", "b2b-mgr")) {
    if (row["userId"]["_id"] != "b2b-sergio") continue;
    // The sign-off completes the track in both places: the rate reads 1.0 and the flag is set.
    EXPECT_EQ(row["progressRate"], 1.0);
    EXPECT_TRUE(row["isFullyCompleted"].get<bool>());
  }
}

}  // namespace
}  // namespace quorlen::test
