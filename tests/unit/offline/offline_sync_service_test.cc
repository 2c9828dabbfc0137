/*
 * Checks how watch attempts are queued, stored and replayed to the backend for the signed-in
 * learner. Most tests script the reply to POST /history, queue some records, run a replay, and
 * then look at three things: the records still queued, the requests that arrived, and the log
 * lines. Together they fix the rule that a record leaves the queue only after an accepted reply,
 * and that a replay touches nothing queued by another learner or added while it runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/offline/offline_sync_fixture.h"

namespace quorlen::services::offline_test {
namespace {

using test::Reply;
using ::testing::ElementsAre;

class OfflineSyncServiceTest : public OfflineSyncFixture {};

TEST_F(OfflineSyncServiceTest, RecordsAreStoredInOrderWithTheirOwner) {
  signIn();
  queue("vid-1", 0.25);
  queue("vid-2");
  const auto& records = sync->pendingAttempts();
  ASSERT_EQ(records.size(), 2u);
  std::vector<std::string> members;
  for (auto& [name, value] : records[0].items()) members.push_back(name);
  // The JSON type keeps insertion order, so this fixes the order of the members as well as their
  // names.
  EXPECT_THAT(members, ElementsAre("videoId", "company_id", "watchDuration", "completionRate", "quizPassed",
                                   "deviceType", "metadataTags", "queuedAt", OfflineSyncService::kOwnerMember));
  EXPECT_EQ(records[0]["completionRate"], 0.25);
  EXPECT_EQ(records[0][OfflineSyncService::kOwnerMember], auth->currentUser()->id());
  EXPECT_EQ(records[1]["videoId"], "vid-2");
  EXPECT_TRUE(logs.contains("Queued offline attempt for video vid-1"));
  // Stored, not only held: a new store reads the same queue from disk.
  ASSERT_TRUE(preferences->flush());
  // The second store opens the same path and shares no memory with the first, so it can only see
  // what the flush wrote.
  auto reopened = storage::PreferencesStore::open(preferences->path());
  EXPECT_EQ(nlohmann::ordered_json::parse(*reopened->getString(OfflineSyncService::kQueueKey)).size(), 2u);
}

TEST_F(OfflineSyncServiceTest, QueueThatIsNotAnArrayOfObjectsReadsEmptyAndIsReplacedByTheNextRecord) {
  signIn();
  // In the last value one element that is not an object discards the whole array, including the
  // valid record before it.
  for (const char* stored : {"not json", "{\"a\":1}", "[1,2]", "[{\"videoId\":\"x\"},3]"}) {
    SCOPED_TRACE(stored);
    test::await(preferences->setString(OfflineSyncService::kQueueKey, stored));
    EXPECT_TRUE(sync->pendingAttempts().empty());
    queue("vid-1");
    EXPECT_THAT(queuedIds(), ElementsAre("vid-1"));
  }
}

TEST_F(OfflineSyncServiceTest, ReplayDropsAcceptedRecordsAndKeepsRejectedAndUnsentOnesInOrder) {
  signIn();
  queue("vid-1");
  queue("vid-2");
  queue("vid-3");
  // The replies are used in turn: vid-1 is accepted, vid-2 gets a 500, and vid-3 loses its
  // connection.
  backend.onSequence(
      "POST", "/history",
      {Reply::json(201, {{"message", "ok"}}), Reply::json(500, {{"error", "down"}}), Reply::closeConnection()});
  test::await(sync->syncPendingAttempts());
  EXPECT_THAT(queuedIds(), ElementsAre("vid-2", "vid-3"));
  EXPECT_TRUE(logs.contains("OfflineSyncService: Syncing 3 pending offline attempts..."));
  EXPECT_TRUE(logs.contains("OfflineSyncService: Synced attempt for video vid-1"));
  EXPECT_TRUE(logs.contains("OfflineSyncService: Server returned status 500 for video vid-2. Retrying later."));
  EXPECT_TRUE(logs.contains("OfflineSyncService: Connection failed during sync: ")) << logs.joined();

  // What went out: the record without its owner, two headers of ours, no
  // tenant key.
  const auto posts = requestsTo("POST", "/history");
  // Three posts show that a 500 does not end the replay, since vid-3 was still sent after vid-2
  // was refused.
  ASSERT_EQ(posts.size(), 3u);
  const auto body = posts[0].json();
  EXPECT_FALSE(body.contains(OfflineSyncService::kOwnerMember));
  EXPECT_EQ(body["videoId"], "vid-1");
  EXPECT_TRUE(body.contains("queuedAt"));
  EXPECT_EQ(posts[0].header("Authorization"), "Bearer " + *auth->currentUser()->token());
  EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(posts[0].header("x-api-key"), std::nullopt);
  // The bearer token must not reach the log, even though failures are logged in detail.
  EXPECT_FALSE(logs.contains(*auth->currentUser()->token()));
}

TEST_F(OfflineSyncServiceTest, SuccessWithoutAJsonObjectEndsTheReplayAndKeepsTheRest) {
  signIn();
  // Each reply has a success status but a body that is not a JSON object: plain text, nothing, and
  // an array. The status alone is therefore not enough to drop a record.
  for (Reply reply : {Reply::text(200, "ok"), Reply::empty(200), Reply::json(201, nlohmann::ordered_json::array())}) {
    SCOPED_TRACE(reply.body);
    test::await(preferences->remove(OfflineSyncService::kQueueKey));
    queue("vid-1");
    queue("vid-2");
    // Clears the requests of the previous pass, so the count below covers one replay; the sample
    // data is then installed again.
    backend.reset();
    test::installSampleData(backend);
    backend.on("POST", "/history", reply);
    // A new capture for each pass, because the fixture's one still holds the matching lines of
    // earlier passes.
    test::LogCapture lines;
    test::await(sync->syncPendingAttempts());
    EXPECT_THAT(queuedIds(), ElementsAre("vid-1", "vid-2"));
    // One post for two records: the failure on vid-1 ended the replay before vid-2 was tried.
    EXPECT_EQ(requestsTo("POST", "/history").size(), 1u);
    EXPECT_TRUE(lines.contains("OfflineSyncService: Connection failed during sync: ")) << lines.joined();
    EXPECT_TRUE(lines.contains(". Aborting sync.")) << lines.joined();
  }
}

TEST_F(OfflineSyncServiceTest, RewardOrNewCertificateRefreshesTheProfileOncePerRecord) {
  struct Case {
    const char* name;
    nlohmann::ordered_json reply;
    // Expected number of GET /auth/me requests after one record has been replayed.
    std::size_t refreshes;
  };
  const std::vector<Case> cases = {
      {"reward", {{"reward", {{"xp", 10}}}, {"newCertificate", false}}, 1},
      {"certificate", {{"reward", nullptr}, {"newCertificate", true}}, 1},
      {"neither", {{"newCertificate", false}}, 0},
      {"null reward", {{"reward", nullptr}}, 0},
  };
  signIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in happened before the loop, so this also removes its requests from the count of
    // profile refreshes.
    backend.reset();
    test::installSampleData(backend);
    backend.on("POST", "/history", Reply::json(200, c.reply));
    queue("vid-1");
    test::await(sync->syncPendingAttempts());
    EXPECT_TRUE(queuedIds().empty());
    EXPECT_EQ(requestsTo("GET", "/auth/me").size(), c.refreshes);
  }
}

TEST_F(OfflineSyncServiceTest, SignedOutReplayIsSkippedAndTouchesNothing) {
  signIn();
  queue("vid-1");
  signOut();
  // The raw stored text is compared, so even rewriting the same records in another form would be
  // noticed.
  const std::optional<std::string> stored = preferences->getString(OfflineSyncService::kQueueKey);
  test::await(sync->syncPendingAttempts());
  EXPECT_TRUE(logs.contains("OfflineSyncService: Skipped sync because user is not authenticated"));
  EXPECT_EQ(preferences->getString(OfflineSyncService::kQueueKey), stored);
  EXPECT_TRUE(requestsTo("POST", "/history").empty());
}

TEST_F(OfflineSyncServiceTest, EachLearnerReplaysOnlyTheirOwnRecords) {
  backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
  signIn(kLearner);
  const std::string first = auth->currentUser()->id();
  queue("vid-bruno");
  signOut();
  signIn(kOtherLearner);
  queue("vid-carla");
  test::await(sync->syncPendingAttempts());
  auto posts = requestsTo("POST", "/history");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].json()["videoId"], "vid-carla");
  // The first learner's record is neither sent nor dropped, and it keeps its owner while someone
  // else replays.
  EXPECT_THAT(queuedIds(), ElementsAre("vid-bruno"));
  EXPECT_EQ(sync->pendingAttempts()[0][OfflineSyncService::kOwnerMember], first);

  signOut();
  signIn(kLearner);
  test::await(sync->syncPendingAttempts());
  posts = requestsTo("POST", "/history");
  // The backend was not reset, so the count is cumulative: one post from the first replay and one
  // from this.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].json()["videoId"], "vid-bruno");
  EXPECT_TRUE(queuedIds().empty());
}

TEST_F(OfflineSyncServiceTest, RecordQueuedDuringAReplaySurvivesIt) {
  signIn();
  queue("vid-1");
  // The reply is held back, which keeps the replay open while the second record is queued.
  backend.on("POST", "/history", Reply::never());
  auto replay = sync->syncPendingAttempts();
  // Waits until the request has really arrived, so that vid-2 is added in the middle of the replay
  // and not before it.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/history").size() == 1; }));
  queue("vid-2");
  backend.answerHeld(Reply::json(201, {{"message", "ok"}}));
  test::await(replay);
  // The replay has to remove just the record it sent; writing back the list it started with would
  // lose vid-2.
  EXPECT_THAT(queuedIds(), ElementsAre("vid-2"));
}

TEST_F(OfflineSyncServiceTest, OverlappingReplaysPostEachRecordOnce) {
  signIn();
  queue("vid-1");
  queue("vid-2");
  backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
  // None of the three is awaited before the next is made, so the later calls meet a replay that is
  // still open.
  auto first = sync->syncPendingAttempts();
  auto second = sync->syncPendingAttempts();
  auto third = sync->syncPendingAttempts();
  test::await(first);
  test::await(second);
  test::await(third);
  const auto posts = requestsTo("POST", "/history");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].json()["videoId"], "vid-1");
  EXPECT_EQ(posts[1].json()["videoId"], "vid-2");
  EXPECT_TRUE(queuedIds().empty());
  // The requests made during the first ran once more after it, together.
  std::size_t replays = 0;
  // A matching line adds one. The first replay empties the queue, so a total of one means no later
  // run found records to announce.
  for (const auto& line : logs.lines()) replays += line.find("pending offline attempts") != std::string::npos;
  EXPECT_EQ(replays, 1u);
}

}  // namespace
}  // namespace quorlen::services::offline_test
