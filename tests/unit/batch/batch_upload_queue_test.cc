/*
 * Runs the batch upload queue end to end against a local test backend: each file gets a signature,
 * is uploaded, and the uploaded ones are published by one commit request per run. The fixture
 * builds the chain of services, signs in and writes throwaway files. A test queues items, starts a
 * run and judges it by the item states and the requests the backend recorded. Held replies stop a
 * run at a chosen point, so that a cancel or an added item lands exactly there; they must be
 * answered or cancelled before the run is awaited.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "app/creation/batch_upload_queue.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::Reply;
using ItemPtr = BatchUploadQueue::ItemPtr;

// A route pattern for registering replies. Recorded requests are looked up by the plain prefix
// /v1_1/ instead, because their paths carry real values in place of the colon segments.
constexpr const char* kMediaUpload = "/v1_1/:cloud/:resource/upload";
constexpr const char* kCommit = "/api/b2b/videos/batch-commit";

// One such reply can answer several held uploads at once, which then share the id. Tests that use
// it this way count the videos instead of telling them apart by id.
Reply uploadedReply(const std::string& id) {
  return Reply::json(200, Json{{"public_id", id}, {"secure_url", "https://media.example/" + id + ".mp4"}});
}

// The demo backend (accounts, catalogue, uploads to the media service), the
// app's services on it and a signed-in manager of the b2b tenant.
class BatchUploadQueueTest : public ::testing::Test {
 protected:
  // Both global settings point at the backend before the first service is built, so no service can
  // pick up another address.
  BatchUploadQueueTest() {
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    test::installUploadSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    api = std::make_unique<services::ApiService>();
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    storageService = std::make_shared<services::StorageService>(*auth, *api, clock);
    videoService = std::make_shared<services::VideoService>(*auth, *api);
    queue = std::make_shared<BatchUploadQueue>(storageService, videoService, clock);
    // Samples the number of running uploads at every change of state, which leaves the highest
    // value seen in maxInFlight.
    listening = queue->addListener([this] {
      ++notifications;
      maxInFlight = std::max(maxInFlight, queue->uploadingCount());
    });
    // An empty optional means that the login gave no error. Signing in is part of the setup
    // because a signed-out commit sends nothing.
    EXPECT_EQ(test::await(auth->login("carla@acme.demo", "demo1234")), std::nullopt) << logs.joined();
    backend.roundTrip();
  }
  // These settings are shared by the whole process, so they are put back or the next test would
  // inherit the address of a backend that is gone.
  ~BatchUploadQueueTest() override {
    DotEnv::instance().reset({});
    AppSettings::restoreDefaults();
  }

  // Writes a real file of the given size, since the upload reads it from disk. The name gives the
  // id and the title: clip1.mp4 becomes item_clip1.mp4 and clip1. A name used twice in one test
  // would overwrite the file and repeat the id.
  ItemPtr item(const std::string& name, std::size_t size, std::optional<std::string> department = std::nullopt,
               std::vector<std::string> tags = {}) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    std::string title = path.stem().string();
    return std::make_shared<BatchUploadItem>("item_" + name, path, size, title, std::move(department), std::move(tags));
  }
  // Names count from 1 and sizes from 1001 bytes, so each file stays far below one upload chunk. A
  // second call in the same test needs another prefix to keep ids apart.
  std::vector<ItemPtr> items(int count, const std::string& prefix = "clip") {
    std::vector<ItemPtr> made;
    for (int i = 1; i <= count; ++i) made.push_back(item(prefix + std::to_string(i) + ".mp4", 1000 + i));
    return made;
  }

  // Gives copies in the order of the backend's list. Searching backwards from position 0 can match
  // only at the start, so the comparison with 0 is a test for the prefix.
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& prefix) const {
    std::vector<RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.method == method && r.path.rfind(prefix, 0) == 0) found.push_back(r);
    }
    return found;
  }
  // Counts requests, not files: a file larger than one chunk adds one request for each part.
  std::size_t uploadRequests() const { return requestsTo("POST", "/v1_1/").size(); }
  std::vector<RecordedRequest> commits() const { return requestsTo("POST", kCommit); }
  static std::vector<std::string> committedIds(const RecordedRequest& commit) {
    std::vector<std::string> ids;
    const Json body = commit.json();
    for (const auto& video : body["videos"]) ids.push_back(video["public_id"].get<std::string>());
    return ids;
  }

  // The run gets going without being awaited. Tests can keep the task, steer the backend while it
  // is under way and await it at the end.
  async::Task<void> start(std::optional<std::string> department = std::nullopt, std::vector<std::string> tags = {},
                          bool visible = false) {
    return queue->startBatchUpload(std::move(department), std::move(tags), visible);
  }
  // Waits for at least this many uploads, then gives a surplus one the time of a round trip to
  // show up, so the final comparison is an upper limit too. A failed assertion here leaves only
  // this helper, not the calling test.
  void waitForUploads(std::size_t count) {
    ASSERT_TRUE(test::pumpUntil([&] { return uploadRequests() >= count; })) << uploadRequests();
    backend.roundTrip();
    EXPECT_EQ(uploadRequests(), count);
  }

  // Members are destroyed in reverse order. The listener, the queue and the services therefore go
  // before the clock, the backend and the folder they work with; keep that order when adding one.
  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::shared_ptr<services::StorageService> storageService;
  std::shared_ptr<services::VideoService> videoService;
  std::shared_ptr<BatchUploadQueue> queue;
  ui::ListenerHandle listening;
  int notifications = 0;
  std::size_t maxInFlight = 0;
};

TEST_F(BatchUploadQueueTest, FilesAreStreamedInChunksWithRealProgressAndCommittedOnce) {
  // Over one chunk, so the file goes out in two parts with progress between.
  auto big = item("nr_10-intro.mp4", services::StorageService::kChunkSize + 4096, "Operações", {"NR-10"});
  // Progress goes through its own signal, once per block written; the
  // listeners hear only changes of state.
  std::vector<double> progress;
  std::vector<double> notified;
  sigc::connection moving = queue->signalProgress().connect([&](const BatchUploadQueue::ItemPtr& moved) {
    // The signal reports every item of the queue, so the blocks of the second file have to be
    // filtered out.
    if (moved == big) progress.push_back(big->progress);
  });
  auto watching = queue->addListener([&] {
    if (big->status == BatchItemStatus::uploading) notified.push_back(big->progress);
  });
  queue->addItems({big, item("second.mp4", 2048)});

  test::await(start(std::nullopt, {"Treinamento"}, true));
  moving.disconnect();

  EXPECT_EQ(big->status, BatchItemStatus::uploaded) << big->error.value_or("");
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.5 && p < 1.0; }));
  // The change to uploading is announced before any byte is written, hence 0.0. A listener call
  // per block would bring larger values in here.
  EXPECT_TRUE(std::all_of(notified.begin(), notified.end(), [](double p) { return p == 0.0; }));
  // Two parts of the big file and one request for second.mp4.
  EXPECT_EQ(requestsTo("POST", "/v1_1/").size(), 3u);
  for (const auto& signature : requestsTo("GET", "/cloudinary/signature")) EXPECT_EQ(signature.query, "");
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_TRUE(queue->isCommitted());
  EXPECT_TRUE(queue->isAllCompleted());
  EXPECT_DOUBLE_EQ(queue->overallProgress(), 1.0);
  EXPECT_FALSE(queue->canStart());
  EXPECT_TRUE(big->committed);

  // Nothing is left: a second start sends nothing and keeps the run's id.
  const auto batchId = queue->batchId();
  const auto before = backend.requestCount();
  test::await(start());
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
  EXPECT_EQ(queue->batchId(), batchId);
}

// Key order, the tags and department defaults and the visibility flag of the
// commit, one item per case.
TEST_F(BatchUploadQueueTest, CommitBodyFollowsItemsThenBatchDefaults) {
  backend.on("POST", kCommit, Reply::json(201, Json{{"created", Json::array()}}));
  struct Case {
    std::optional<std::string> itemDepartment;
    std::vector<std::string> itemTags;
    std::optional<std::string> defaultDepartment;
    std::vector<std::string> defaultTags;
    bool visible;
    Json expectedTags;
    Json expectedDepartments;
  };
  // An item's own tags and department win over the defaults, and an empty department counts as
  // none. In the third row "" falls back to Operações, while in the fourth there is no default
  // either, so the list is empty. A braced list of plain strings becomes a JSON array.
  const Case cases[] = {
      {"Vendas", {"a"}, "Operações", {"d"}, true, {"a"}, {"Vendas"}},
      {std::nullopt, {}, "Operações", {"d1", "d2"}, false, {"d1", "d2"}, {"Operações"}},
      {"", {}, "Operações", {}, false, Json::array(), {"Operações"}},
      {"", {}, std::nullopt, {"d"}, true, {"d"}, Json::array()},
      {std::nullopt, {}, std::nullopt, {}, false, Json::array(), Json::array()},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Traced before n is raised, so the trace counts from 0: a failure under trace 0 belongs to
    // case1.mp4.
    SCOPED_TRACE(n);
    // Empties the queue so that each case commits a single video. The backend's record is not
    // emptied, which is why the number of commits has to equal n.
    queue->clear();
    auto one = item("case" + std::to_string(++n) + ".mp4", 100, c.itemDepartment, c.itemTags);
    queue->addItems({one});
    test::await(start(c.defaultDepartment, c.defaultTags, c.visible));
    ASSERT_EQ(commits().size(), static_cast<std::size_t>(n));
    const Json body = commits().back().json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // The ordered JSON type keeps keys as they were received, so this compares their order in the
    // request and not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"batchId", "defaultDepartment", "defaultTags", "isVisible", "videos"}));
    EXPECT_EQ(body["batchId"], *queue->batchId());
    // A default department that was not given is sent as null; the key itself is still there.
    EXPECT_EQ(body["defaultDepartment"], c.defaultDepartment ? Json(*c.defaultDepartment) : Json());
    EXPECT_EQ(body["defaultTags"], Json(c.defaultTags));
    EXPECT_EQ(body["isVisible"], c.visible);
    ASSERT_EQ(body["videos"].size(), 1u);
    const Json expected = {{"public_id", *one->publicId},
                           {"titulo", one->title},
                           {"url", *one->url},
                           {"tags", c.expectedTags},
                           {"targetedDepartments", c.expectedDepartments}};
    // Comparing the text makes the order of the keys count as well as their values.
    EXPECT_EQ(body["videos"][0].dump(), expected.dump());
  }
}

TEST_F(BatchUploadQueueTest, AtMostThreeInFlightAndCancelAllCommitsOnlyWhatWasUploaded) {
  // Uploads are held until the test answers them, which freezes the queue with its slots full.
  backend.on("POST", kMediaUpload, Reply::never());
  backend.on("POST", kCommit, Reply::json(201, Json{{"created", Json::array()}}));
  auto queued = items(7);
  queue->addItems(queued);
  auto run = start();

  waitForUploads(3);
  EXPECT_EQ(queue->uploadingCount(), 3u);
  backend.answerHeld(uploadedReply("videos/first"));
  // One answer releases all three held uploads. The queue then fills the free slots with the next
  // three items, which makes six requests in all and leaves the seventh item waiting.
  ASSERT_TRUE(test::pumpUntil([&] { return queue->completedCount() == 3; }));
  waitForUploads(6);
  EXPECT_EQ(queued[6]->status, BatchItemStatus::pending);

  // The running flag drops at once, but the task goes on: it still has to commit the three
  // finished uploads, so it is awaited before the commit is looked at.
  queue->cancelAll();
  EXPECT_FALSE(queue->isRunning());
  EXPECT_EQ(queued[6]->status, BatchItemStatus::cancelled);
  test::await(run);
  // The held uploads answer only now: their transfers were closed, so the
  // answer reaches nobody.
  backend.answerHeld(uploadedReply("videos/late"));
  backend.roundTrip();

  EXPECT_LE(maxInFlight, 3u);
  // Indexes 3 to 5 were in flight and 6 had not begun. All end as cancelled, and a cancel leaves
  // no error text, which sets it apart from a failure.
  for (int i = 3; i < 7; ++i) EXPECT_EQ(queued[i]->status, BatchItemStatus::cancelled) << i;
  for (int i = 3; i < 7; ++i) EXPECT_FALSE(queued[i]->error) << i;
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_EQ(commits()[0].json()["videos"].size(), 3u);
  EXPECT_TRUE(queue->isCommitted());
  EXPECT_FALSE(queue->isAllCompleted());

  // Cancelled items are never taken again and the uploaded ones are
  // committed already: nothing left to send.
  EXPECT_FALSE(queue->canStart());
  const auto before = backend.requestCount();
  test::await(start());
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
}

TEST_F(BatchUploadQueueTest, UploadAnsweringAfterItsCancelStaysOutOfTheCommit) {
  // The signature is held, so the cancel lands before the transfer begins;
  // whatever the store then answers, the item is not published.
  backend.on("GET", "/cloudinary/signature", Reply::never());
  auto early = item("early.mp4", 100);
  auto late = item("late.mp4", 100);
  queue->addItems({early, late});
  auto run = start();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/cloudinary/signature").size() == 2; }));

  // Removing an item that is under way cancels it too. It also leaves the list, so only the other
  // item is counted at the end.
  queue->removeItem(late->id);
  queue->cancelAll();
  // A complete, successful answer: only the cancel can keep the items from being uploaded and
  // published.
  backend.answerHeld(Reply::json(200, Json{{"provider", "s3"},
                                           {"uploadUrl", backend.baseUrl() + "/object-store/b/k.mp4?X-Amz-Signature=s"},
                                           {"publicUrl", backend.baseUrl() + "/object-store/b/k.mp4"},
                                           {"public_id", "videos/k"}}));
  test::await(run);

  EXPECT_EQ(early->status, BatchItemStatus::cancelled);
  EXPECT_EQ(late->status, BatchItemStatus::cancelled);
  EXPECT_FALSE(early->publicId);
  EXPECT_TRUE(commits().empty());
  EXPECT_FALSE(queue->isCommitted());
  EXPECT_EQ(queue->items().size(), 1u);
}

TEST_F(BatchUploadQueueTest, NoNewRunWhileTheCancelledRunsCommitIsPending) {
  // The first commit is held so that the test can act while it is open; the second is answered
  // straight away.
  backend.onSequence("POST", kCommit, {Reply::never(), Reply::json(201, Json{{"created", Json::array()}})});
  queue->addItems(items(2));
  auto run = start();
  ASSERT_TRUE(test::pumpUntil([&] { return commits().size() == 1; }));

  queue->cancelAll();
  // Both uploads are done, so nothing is running any more, yet the queue stays busy until its
  // commit is answered. That is what refuses a new start.
  EXPECT_FALSE(queue->isRunning());
  EXPECT_TRUE(queue->isBusy());
  auto extra = item("extra.mp4", 10);
  queue->addItems({extra});
  EXPECT_FALSE(queue->canStart());
  const auto before = backend.requestCount();
  auto refused = start();
  // A refused start ends without suspending, so its task is done as soon as the call returns.
  EXPECT_TRUE(refused.done());
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
  EXPECT_EQ(extra->status, BatchItemStatus::pending);

  backend.answerHeld(Reply::json(201, Json{{"created", Json::array()}}));
  test::await(run);
  EXPECT_FALSE(queue->isBusy());
  // The reply confirms the two items; the one added since keeps the flag off
  // until it is committed itself.
  EXPECT_TRUE(queue->items()[0]->committed);
  EXPECT_TRUE(queue->canStart());
  test::await(start());
  ASSERT_EQ(commits().size(), 2u);
  // The first two items are confirmed by now, so the second commit carries the added one alone.
  EXPECT_EQ(committedIds(commits()[1]), std::vector<std::string>{*extra->publicId});
  EXPECT_TRUE(queue->isCommitted());
  EXPECT_TRUE(queue->isAllCompleted());
}

TEST_F(BatchUploadQueueTest, FailedCommitIsRetriedWithTheSameItemsOnce) {
  backend.onSequence("POST", kCommit,
                     {Reply::json(500, Json{{"error", "Banco indisponível"}}), Reply::json(201, Json{{"ok", true}})});
  queue->addItems(items(2));
  test::await(start());
  EXPECT_FALSE(queue->isCommitted());
  EXPECT_TRUE(logs.contains("Error committing batch videos: Banco indisponível")) << logs.joined();
  // The uploaded items are still uncommitted, and that alone is enough to allow another start.
  EXPECT_TRUE(queue->canStart());
  const auto firstBatch = queue->batchId();
  const auto uploads = uploadRequests();

  test::await(start());
  // The retry reuses the finished uploads and sends only the commit, with the same videos in the
  // same order but under a new batch id.
  EXPECT_EQ(uploadRequests(), uploads);
  ASSERT_EQ(commits().size(), 2u);
  EXPECT_EQ(committedIds(commits()[1]), committedIds(commits()[0]));
  EXPECT_NE(commits()[1].json()["batchId"], commits()[0].json()["batchId"]);
  EXPECT_NE(queue->batchId(), firstBatch);
  EXPECT_TRUE(queue->isCommitted());

  test::await(start());
  EXPECT_EQ(commits().size(), 2u);
}

TEST_F(BatchUploadQueueTest, SignedOutCommitSendsNothingAndIsNoSuccess) {
  // The failing commit leaves an item that is uploaded but not committed, so the start after the
  // logout does have something to send.
  backend.on("POST", kCommit, Reply::json(500, Json{{"error", "x"}}));
  queue->addItems(items(1));
  test::await(start());
  ASSERT_EQ(queue->completedCount(), 1u);
  test::await(auth->logout());

  test::await(start());
  // The one commit recorded is that of the first run; the signed-out run added none.
  EXPECT_EQ(commits().size(), 1u);
  EXPECT_FALSE(queue->isCommitted());
  EXPECT_FALSE(queue->items()[0]->committed);
}

TEST_F(BatchUploadQueueTest, FailuresAreKeptPerItemAndOnlyFailedItemsAreRetried) {
  backend.on("POST", kMediaUpload, Reply::json(500, Json{{"error", {{"message", "disco cheio"}}}}));
  auto empty = item("empty.mp4", 0);
  auto failing = items(2, "fail");
  queue->addItems({empty, failing[0], failing[1]});
  test::await(start());

  EXPECT_EQ(empty->error, "Exception: Arquivo sem dados para upload.");
  // Three items but two signatures: the empty file is turned down before one is requested.
  EXPECT_EQ(requestsTo("GET", "/cloudinary/signature").size(), 2u);
  ASSERT_TRUE(failing[0]->error);
  // Compares only the beginning of the message, up to the status code, and leaves the detail after
  // it open.
  EXPECT_EQ(failing[0]->error->rfind("Exception: Cloudinary chunked upload failed (500): ", 0), 0u)
      << *failing[0]->error;
  EXPECT_EQ(queue->failedCount(), 3u);
  EXPECT_TRUE(queue->hasFailures());
  // With no upload finished there is nothing to publish, so the commit is left out altogether
  // rather than sent with an empty list.
  EXPECT_TRUE(commits().empty());

  // The upload routes work again; the retry takes the failed items only.
  test::installUploadSampleData(backend);
  // The file is still empty and would fail again, which would keep the queue from completing.
  queue->removeItem(empty->id);
  auto done = item("done.mp4", 50);
  queue->addItems({done});
  test::await(start());
  EXPECT_EQ(queue->completedCount(), 3u);
  ASSERT_EQ(commits().size(), 1u);
  // The two retried items and the new one are published together.
  EXPECT_EQ(committedIds(commits()[0]).size(), 3u);
  EXPECT_TRUE(queue->isAllCompleted());
  EXPECT_TRUE(queue->isCommitted());
}

TEST_F(BatchUploadQueueTest, DerivedValuesAndQuietOperations) {
  EXPECT_DOUBLE_EQ(queue->overallProgress(), 0.0);
  EXPECT_FALSE(queue->isAllCompleted());
  EXPECT_FALSE(queue->canStart());
  // Starting an empty queue is allowed and does nothing, so no batch id is made.
  test::await(start());
  EXPECT_FALSE(queue->batchId());

  auto queued = items(2);
  queue->addItems(queued);
  // Taken after the items were added, so that only a notification from the unknown id could change
  // the count.
  const int seen = notifications;
  queue->removeItem("no such id");
  EXPECT_EQ(notifications, seen);

  queued[0]->progress = 0.5;
  // The overall value is the mean over the items: (0.5 + 0) / 2 = 0.25.
  EXPECT_DOUBLE_EQ(queue->overallProgress(), 0.25);
  test::await(start());
  ASSERT_TRUE(queue->isCommitted());
  queue->addItems({item("more.mp4", 10)});
  // One uncommitted item is enough to take the flag off again.
  EXPECT_FALSE(queue->isCommitted());

  queue->removeItem(queued[1]->id);
  // Removing cancels the token even when the upload had already finished.
  EXPECT_TRUE(queued[1]->cancelToken->isCancelled());
  queue->clear();
  EXPECT_TRUE(queue->items().empty());
  EXPECT_FALSE(queue->batchId());
  EXPECT_FALSE(queue->isCommitted());
}

}  // namespace
}  // namespace quorlen::app
