/*
 * Tests the state holder that ties the video store, the offline queue and the connectivity signal
 * together for the interface. Connectivity changes drive replays of the queue, while download and
 * delete calls drive progress, the list of stored videos and the error text. The fixture adds a
 * video store with its own key storage to the sync fixture and starts the holder on request, so a
 * test can first fill the store or the queue. Replays are observed through posted requests, or
 * through a log line when nobody is signed in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/feed/offline_video_provider.h"
#include "platform/services/fake_connectivity.h"
#include "tests/unit/offline/offline_fixture.h"
#include "tests/unit/offline/offline_sync_fixture.h"

namespace quorlen::app {
namespace {

using services::ConnectivityResult;
using services::offline_test::randomText;
using test::Reply;

// Serves as a probe: while signed out, a replay attempt posts nothing but leaves this line, so
// counting it counts attempts.
constexpr const char* kSkipped = "OfflineSyncService: Skipped sync because user is not authenticated";
constexpr const char* kLimit = "Limite de cota atingido! Você só pode ter até 5 vídeos baixados simultaneamente.";

class OfflineVideoProviderTest : public services::offline_test::OfflineSyncFixture {
 protected:
  // The holder uses sync, which the base destructor releases, so it has to go before that
  // destructor runs.
  ~OfflineVideoProviderTest() override { holder.reset(); }

  // Returns once the holder reports that it has started. EXPECT is used because ASSERT cannot
  // appear in a function that returns a value.
  OfflineVideoProvider& start(ConnectivityResult first = ConnectivityResult::Wifi) {
    connectivity = std::make_shared<services::FakeConnectivity>(first);
    holder = std::make_unique<OfflineVideoProvider>(store, *sync, connectivity);
    EXPECT_TRUE(test::pumpUntil([&] { return holder->isStarted(); }));
    return *holder;
  }

  // Registers the route as well as building its address, so a later refusal cannot be blamed on a
  // missing file.
  std::string serve(const std::string& id, std::size_t size = 1000) {
    backend.on("GET", "/media/" + id + ".mp4", Reply::bytes(200, randomText(size, 1), "video/mp4"));
    return backend.baseUrl() + "/media/" + id + ".mp4";
  }

  // Stored before the holder starts.
  void storeVideos(int count) {
    // Ids run from stored-0 to stored-(count - 1), and each download leaves one media request in
    // the backend's record.
    for (int i = 0; i < count; ++i) {
      const std::string id = "stored-" + std::to_string(i);
      test::await(store.downloadAndEncryptVideo(id, serve(id), {{"id", id}}));
    }
  }

  std::size_t mediaRequests() const {
    std::size_t count = 0;
    for (const auto& r : backend.requests()) count += r.path.starts_with("/media/");
    return count;
  }

  // Counts the lines that contain the text; a line holding it twice still counts once.
  std::size_t countLogged(const std::string& line) const {
    std::size_t count = 0;
    for (const auto& l : logs.lines()) count += l.find(line) != std::string::npos;
    return count;
  }

  async::FakeClock keyClock;
  storage::MemorySecureStore keys{keyClock};
  // Built from keys and used by holder, so the declaration order of these members matters at both
  // ends of their life.
  services::OfflineVideoService store{keys};
  std::shared_ptr<services::FakeConnectivity> connectivity;
  std::unique_ptr<OfflineVideoProvider> holder;
};

TEST_F(OfflineVideoProviderTest, ReplaysAtEachReturnFromNoConnection) {
  OfflineVideoProvider& state = start(ConnectivityResult::None);
  EXPECT_EQ(state.connectivity(), ConnectivityResult::None);
  // Starting without a connection attempts no replay.
  EXPECT_EQ(countLogged(kSkipped), 0u);
  for (auto next :
       {ConnectivityResult::Wifi, ConnectivityResult::Ethernet, ConnectivityResult::None, ConnectivityResult::Wifi}) {
    connectivity->set(next);
    EXPECT_EQ(state.connectivity(), next);
  }
  // Lets replays started by the changes run far enough to write their line.
  test::pumpPending();
  // Of the four changes, None to Wifi happens twice and counts. Wifi to Ethernet does not, because
  // there was a connection already, and Ethernet to None does not either.
  EXPECT_EQ(countLogged(kSkipped), 2u);
}

TEST_F(OfflineVideoProviderTest, StartingOnlineReplaysOnceAndPostsTheQueue) {
  // The sign-in comes before the start, since the replay made at the start would be skipped
  // without a user.
  signIn();
  queue("vid-1");
  backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
  start(ConnectivityResult::Wifi);
  // The replay belongs to the holder and gives the test no task to await, so the emptied queue is
  // the sign that it finished.
  ASSERT_TRUE(test::pumpUntil([&] { return sync->pendingAttempts().empty(); }));
  EXPECT_EQ(requestsTo("POST", "/history").size(), 1u);
}

TEST_F(OfflineVideoProviderTest, DownloadReportsProgressThenListsTheVideo) {
  OfflineVideoProvider& state = start();
  std::vector<double> seen;
  auto listening = state.addListener([&] {
    // Progress exists only while the download runs, so notifications after the end add nothing and
    // the last value seen is 1.
    if (auto p = state.getProgress("big")) seen.push_back(*p);
  });
  test::await(state.downloadVideo("big", serve("big", 900000), {{"id", "big"}, {"title", "Grande"}}));
  EXPECT_TRUE(state.isDownloaded("big"));
  EXPECT_FALSE(state.getProgress("big"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
  ASSERT_EQ(state.downloadedVideos().size(), 1u);
  EXPECT_EQ(state.downloadedVideos()[0]["details"]["title"], "Grande");
  EXPECT_EQ(state.errorMessage(), std::nullopt);
}

TEST_F(OfflineVideoProviderTest, FiveStoredVideosRefuseAnotherWithoutARequest) {
  storeVideos(5);
  OfflineVideoProvider& state = start();
  ASSERT_EQ(state.downloadedIds().size(), 5u);
  const std::size_t before = mediaRequests();
  // One new id and one already stored: at the limit both get the same refusal, so the limit is
  // checked before whether the video is there.
  for (const char* id : {"new", "stored-0"}) {
    SCOPED_TRACE(id);
    // Without this the second pass could succeed on the message left by the first.
    state.clearError();
    test::await(state.downloadVideo(id, serve(id), {{"id", id}}));
    EXPECT_EQ(state.errorMessage(), kLimit);
    EXPECT_FALSE(state.getProgress(id));
  }
  // Gives a request that was wrongly sent the chance to be recorded before the count is compared.
  backend.roundTrip();
  EXPECT_EQ(mediaRequests(), before);
}

TEST_F(OfflineVideoProviderTest, RunningDownloadsCountTowardTheLimitAndARepeatChangesNothing) {
  storeVideos(4);
  OfflineVideoProvider& state = start();
  backend.on("GET", "/media/slow.mp4", Reply::never());
  auto slow = state.downloadVideo("slow", backend.baseUrl() + "/media/slow.mp4", {{"id", "slow"}});
  // Four media requests came from filling the store, so the fifth is the slow download reaching
  // the backend.
  ASSERT_TRUE(test::pumpUntil([&] { return backend.requestCount() > 0 && mediaRequests() == 5; }));
  EXPECT_EQ(state.getProgress("slow"), 0.0);

  int notified = 0;
  auto listening = state.addListener([&] { ++notified; });
  auto again = state.downloadVideo("slow", backend.baseUrl() + "/media/slow.mp4", {{"id", "slow"}});
  // A repeat for an id that is still downloading finishes at once, with no notification and no
  // second request.
  EXPECT_TRUE(again.done());
  EXPECT_EQ(notified, 0);

  // Four stored and one running make five, so the sixth is refused although its route would
  // answer.
  test::await(state.downloadVideo("sixth", serve("sixth"), {{"id", "sixth"}}));
  EXPECT_EQ(state.errorMessage(), kLimit);
  backend.roundTrip();
  EXPECT_EQ(mediaRequests(), 5u);

  // Releases the held reply; the refusal above must not have disturbed the download already
  // running.
  backend.answerHeld(Reply::bytes(200, "slow bytes", "video/mp4"));
  test::await(slow);
  EXPECT_TRUE(state.isDownloaded("slow"));
}

TEST_F(OfflineVideoProviderTest, FailedDownloadShowsItsErrorAndLeavesNoProgress) {
  OfflineVideoProvider& state = start();
  backend.on("GET", "/media/missing.mp4", Reply::json(404, {{"error", "Not found"}}));
  test::await(state.downloadVideo("missing", backend.baseUrl() + "/media/missing.mp4", {{"id", "missing"}}));
  // The holder puts its own prefix before the text of the store's exception.
  EXPECT_EQ(state.errorMessage(), "Erro ao baixar vídeo: Failed to download video: Status code 404");
  EXPECT_FALSE(state.getProgress("missing"));
  EXPECT_FALSE(state.isDownloaded("missing"));
  state.clearError();
  EXPECT_EQ(state.errorMessage(), std::nullopt);
}

TEST_F(OfflineVideoProviderTest, DeleteReloadsTheListAndAFailedDeleteSaysSo) {
  storeVideos(2);
  OfflineVideoProvider& state = start();
  test::await(state.deleteDownload("stored-0"));
  EXPECT_FALSE(state.isDownloaded("stored-0"));
  EXPECT_TRUE(state.isDownloaded("stored-1"));
  EXPECT_EQ(state.errorMessage(), std::nullopt);

  // A folder where the encrypted file should be cannot be deleted as one.
  const auto videos = storage::Directories::documentsDirectory() / "offline_videos";
  std::filesystem::remove(videos / "stored-1.enc");
  std::filesystem::create_directory(videos / "stored-1.enc");
  // The folder must not be empty, because std::filesystem::remove deletes an empty directory just
  // as it deletes a file.
  std::filesystem::create_directory(videos / "stored-1.enc" / "inside");
  test::await(state.deleteDownload("stored-1"));
  ASSERT_TRUE(state.errorMessage().has_value());
  // Only the prefix is compared, since the rest is the text of the underlying error.
  EXPECT_TRUE(state.errorMessage()->starts_with("Erro ao deletar download: ")) << *state.errorMessage();
  // After a failed delete the video stays listed, so the user can still see it and try again.
  EXPECT_TRUE(state.isDownloaded("stored-1"));
}

TEST_F(OfflineVideoProviderTest, DisposeStopsFollowingConnectivity) {
  OfflineVideoProvider& state = start(ConnectivityResult::None);
  state.dispose();
  connectivity->set(ConnectivityResult::Wifi);
  // The last known value stays as it was at disposal, and the return of the connection starts no
  // replay.
  EXPECT_EQ(state.connectivity(), ConnectivityResult::None);
  EXPECT_EQ(countLogged(kSkipped), 0u);
}

}  // namespace
}  // namespace quorlen::app
