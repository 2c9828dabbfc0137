/*
 * Checks how watching a video turns into a history record and where that record ends up. Tests
 * show a page, emit a duration, play through a range of positions and then look at the posts the
 * backend received or at the offline queue. A training page records near the end of the video;
 * otherwise the record is made when the page closes. Records are queued when the device is
 * offline, when no reply comes, or when the signed-in user is not the viewer. The duration has to
 * be emitted before the positions, because the completion rate is measured against it.
 */
#include "app/feed/video_player_item.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/profile_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/history_registration.h"
#include "app/feed/offline_sync_service.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using test::Reply;

class PlayerHistoryTest : public PlayerItemTest {
 protected:
  PlayerHistoryTest() {
    signIn();
    // The demo catalogue knows none of these videos.
    backend.on("POST", "/history", Reply::json(201, {{"message", "ok"}}));
  }

  // Waits until `count` history posts arrived, then one more round trip so
  // that a post too many would show.
  std::vector<nlohmann::json> settledPosts(size_t count) {
    // Waits for at least the count, so an extra post does not turn into a timeout; callers compare
    // the exact size afterwards. With a count of 0 the round trip does all the waiting.
    EXPECT_TRUE(test::pumpUntil([&] { return historyPosts().size() >= count; })) << logs.joined();
    backend.roundTrip();
    test::pumpPending();
    return historyPosts();
  }
};

TEST_F(PlayerHistoryTest, DisposalRecordsWhatWasWatched) {
  struct Case {
    std::string id;
    std::chrono::milliseconds duration;
    std::chrono::milliseconds seekTo;
    std::chrono::milliseconds watched;
    std::optional<double> rate;  // none: nothing is posted
    double seconds;
  };
  // The rate follows the position reached and the seconds follow the time played. For "seek-half"
  // that is (50 + 3) / 100 = 0.53 with 3 s watched, so the skipped half adds nothing to the
  // duration. 1.5 s is too little to record and 2 s is enough.
  const Case cases[] = {
      {"short", 60s, 0ms, 1500ms, std::nullopt, 0},
      {"two-seconds", 60s, 0ms, 2s, 2.0 / 60, 2.0},
      {"seek-half", 100s, 50s, 3s, 0.53, 3.0},
      {"almost-all", 100s, 0ms, 96s, 0.96, 96.0},
  };
  std::vector<double> completed;
  // Declared outside the loop because completion is reported after a page has gone; the weak
  // handle must still find its owner then.
  async::LifetimeToken owner;
  size_t expectedPosts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto p = params(video({{"public_id", c.id}}));
    p.onCompleted = [&](double rate) { completed.push_back(rate); };
    p.callbackOwner = owner.weak();
    VideoPlayerItem& page = show(std::move(p));
    ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
    player().emitDuration(c.duration);
    // The jump is a single position event ahead of the playback, so it must not count as time
    // watched.
    if (c.seekTo > 0ms) player().emitPosition(c.seekTo);
    playThrough(c.seekTo, c.seekTo + c.watched);
    // Closing the page is what makes the record in these cases.
    item.reset();
    if (c.rate) ++expectedPosts;
    // The backend keeps the posts of earlier cases, so the expected number grows over the loop and
    // the newest body is the last one.
    const auto bodies = settledPosts(expectedPosts);
    ASSERT_EQ(bodies.size(), expectedPosts);
    if (!c.rate) {
      EXPECT_EQ(countLogged("⏭️ Histórico ignorado: tempo insuficiente (1.5 s)"), 1u);
      continue;
    }
    const nlohmann::json& body = bodies.back();
    EXPECT_EQ(body["videoId"], c.id);
    // Compared with a tolerance, as a value like 2.0 / 60 has no exact binary form.
    EXPECT_NEAR(body["completionRate"].get<double>(), *c.rate, 1e-9);
    EXPECT_NEAR(body["watchDuration"].get<double>(), c.seconds, 1e-9);
    EXPECT_EQ(body["quizPassed"], false);
    EXPECT_EQ(body["deviceType"], "linux");
    EXPECT_EQ(body["metadataTags"], nlohmann::json({"nr12", "safety"}));
  }
  // Only the complete record reports completion.
  ASSERT_TRUE(test::pumpUntil([&] { return !completed.empty(); }));
  // Of the rates 2/60, 0.53 and 0.96, the last alone counts as complete.
  EXPECT_EQ(completed, (std::vector<double>{0.96}));
  // The record's keys, in the backend's order.
  const auto raw = backend.requests();
  for (const auto& request : raw) {
    if (request.path != "/history") continue;
    std::vector<std::string> keys;
    // Parsed as ordered JSON because the default type sorts its keys, which would hide the order
    // sent.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(request.body);
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"videoId", "company_id", "watchDuration", "completionRate", "quizPassed",
                                              "deviceType", "metadataTags"}));
  }
}

TEST_F(PlayerHistoryTest, TrainingRecordsTheEndOnceAndDisposalAddsNothing) {
  std::vector<double> completed;
  auto p = params(video(), true, config(true));
  p.onCompleted = [&](double rate) { completed.push_back(rate); };
  VideoPlayerItem& page = show(std::move(p));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 97s);
  // At 97 of 100 s there is no record yet. Reaching 98 s makes one with a rate of 1.0, not 0.98.
  EXPECT_TRUE(historyPosts().empty());
  playThrough(97s, 98s);
  auto bodies = settledPosts(1);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["completionRate"], 1.0);
  ASSERT_TRUE(test::pumpUntil([&] { return page.historyRegistered(); }));
  // Playing on, the player's completed event and the page's disposal could each make a second
  // record; the count has to stay at one through all three.
  playThrough(98s, 100s);
  player().emitCompleted(true);
  item.reset();
  bodies = settledPosts(1);
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_EQ(completed, (std::vector<double>{1.0}));
}

TEST_F(PlayerHistoryTest, RefusedRecordIsPostedAgainByTheNextPosition) {
  // Replies are given in this order: the first post is refused and the second accepted.
  backend.onSequence("POST", "/history", {Reply::json(500, {{"error", "busy"}}), Reply::json(201, {{"ok", true}})});
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  settledPosts(1);
  // The refused post has to be over before the next position arrives, or that position would come
  // while the page is still registering.
  ASSERT_TRUE(test::pumpUntil([&] { return !page.isRegistering(); }));
  EXPECT_FALSE(page.historyRegistered());
  playThrough(98s, 99s);
  EXPECT_EQ(settledPosts(2).size(), 2u);
  ASSERT_TRUE(test::pumpUntil([&] { return page.historyRegistered(); }));
  // Once the second post is accepted, further positions must not add a third.
  playThrough(99s, 100s);
  EXPECT_EQ(settledPosts(2).size(), 2u);
}

TEST_F(PlayerHistoryTest, OfflineRecordIsQueuedAndCounts) {
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  // The network goes after the page is ready, so opening the video is not affected.
  connectivity->set(services::ConnectivityResult::None);
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  auto sync = sl().get<services::OfflineSyncService>();
  // A queued record counts as registered. That is why neither the last two seconds nor the
  // disposal adds another one.
  ASSERT_TRUE(test::pumpUntil([&] { return page.historyRegistered(); })) << logs.joined();
  playThrough(98s, 100s);
  item.reset();
  test::pumpPending();
  ASSERT_EQ(sync->pendingAttempts().size(), 1u);
  const auto& record = sync->pendingAttempts()[0];
  EXPECT_EQ(record["videoId"], "vid-1");
  EXPECT_EQ(record["company_id"], sl().get<services::AuthService>()->companyId().value_or(""));
  EXPECT_EQ(record["completionRate"], 1.0);
  EXPECT_TRUE(record.contains("queuedAt"));
  EXPECT_EQ(countLogged("📴 Dispositivo OFFLINE. Enfileirando histórico localmente."), 1u);
  // A stray post would have arrived by the end of this round trip.
  backend.roundTrip();
  EXPECT_TRUE(historyPosts().empty());
}

// The record made when the page closes is judged by the connectivity at
// that moment, though the page has left the widget tree; it is queued as the
// viewer's, and another learner's replay leaves it alone.
TEST_F(PlayerHistoryTest, PageClosedWhileOfflineQueuesItsRecordForItsViewerOnly) {
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  connectivity->set(services::ConnectivityResult::None);
  test::pumpPending();
  player().emitDuration(100s);
  // 40 of 100 s is well short of the end, so nothing is recorded until the page closes.
  playThrough(0ms, 40s);
  // Read now because the viewer is logged out further down.
  const std::string viewer = sl().get<services::AuthService>()->currentUser()->id();
  closePage();
  test::pumpPending();
  auto sync = sl().get<services::OfflineSyncService>();
  ASSERT_EQ(sync->pendingAttempts().size(), 1u) << logs.joined();
  EXPECT_EQ(sync->pendingAttempts()[0]["videoId"], "vid-1");
  EXPECT_EQ(sync->pendingAttempts()[0][services::OfflineSyncService::kOwnerMember], viewer);
  backend.roundTrip();
  EXPECT_TRUE(historyPosts().empty());

  test::await(sl().get<services::AuthService>()->logout());
  signIn(kB2bUser);
  // Back online, the replay runs with another learner signed in. It must neither post the record
  // nor drop it or change its owner.
  connectivity->set(services::ConnectivityResult::Wifi);
  test::await(sync->syncPendingAttempts());
  backend.roundTrip();
  EXPECT_TRUE(historyPosts().empty()) << "never posted under another learner";
  ASSERT_EQ(sync->pendingAttempts().size(), 1u);
  EXPECT_EQ(sync->pendingAttempts()[0][services::OfflineSyncService::kOwnerMember], viewer);
}

// A record that reaches the backend after its viewer left waits for them
// instead of going out with the next learner's token.
TEST_F(PlayerHistoryTest, RecordOfALearnerWhoLeftWaitsForThem) {
  // Runs the registration without a page and with no outward callbacks, so the outcome rests on
  // the record alone.
  auto registration = std::make_shared<HistoryRegistration>(HistoryRegistration::Outward{});
  HistoryRegistration::Record record;
  record.videoId = "vid-1";
  // This is not the id of the user the fixture signed in. The device is online, so this mismatch
  // is what sends the record to the queue.
  record.viewerId = "learner-who-left";
  record.watchSeconds = 30;
  record.completionRate = 1.0;
  bool done = false;
  HistoryRegistration::Outcome outcome;
  registration->start(record, [&](const HistoryRegistration::Record&, const HistoryRegistration::Outcome& o) {
    outcome = o;
    done = true;
  });
  ASSERT_TRUE(test::pumpUntil([&] { return done; }));
  EXPECT_TRUE(outcome.queued);
  backend.roundTrip();
  EXPECT_TRUE(historyPosts().empty());
  auto sync = sl().get<services::OfflineSyncService>();
  ASSERT_EQ(sync->pendingAttempts().size(), 1u);
  EXPECT_EQ(sync->pendingAttempts()[0][services::OfflineSyncService::kOwnerMember], "learner-who-left");
}

TEST_F(PlayerHistoryTest, RecordThatGetsNoReplyAtAllIsQueuedAndCounts) {
  // The backend reads the post, then drops the connection without answering.
  backend.on("POST", "/history", Reply::closeConnection());
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  ASSERT_TRUE(test::pumpUntil([&] { return page.historyRegistered(); })) << logs.joined();
  auto sync = sl().get<services::OfflineSyncService>();
  ASSERT_EQ(sync->pendingAttempts().size(), 1u);
  EXPECT_EQ(sync->pendingAttempts()[0]["completionRate"], 1.0);
  EXPECT_EQ(countLogged("⚠️ Falha na conexão ao registrar histórico. Enfileirando offline: "), 1u);
  playThrough(98s, 100s);
  item.reset();
  // The post did reach the backend once. Because the queued copy counts as registered, playing on
  // and closing the page add neither a post nor a queue entry.
  EXPECT_EQ(settledPosts(1).size(), 1u);
  EXPECT_EQ(sync->pendingAttempts().size(), 1u);
}

TEST_F(PlayerHistoryTest, RecordOutlivesItsPageAndTouchesNothingOfIt) {
  // The post stays unanswered until answerHeld, so the page can be destroyed while its request is
  // under way.
  backend.on("POST", "/history", Reply::never());
  std::vector<double> completed;
  // Held by pointer so that the callbacks' owner can be destroyed in the middle of the test.
  auto owner = std::make_unique<async::LifetimeToken>();
  auto p = params(video(), true, config(true, "b2b"));
  p.onCompleted = [&](double rate) { completed.push_back(rate); };
  p.callbackOwner = owner->weak();
  VideoPlayerItem& page = show(std::move(p));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  // The request has to be on its way before the page goes; otherwise the disposal would be tested
  // instead.
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1; }));
  // A swipe away during the post, and the owner of the callbacks goes too.
  item.reset();
  owner.reset();
  backend.answerHeld(Reply::json(200, {{"newCertificate", true}}));
  // The log line shows that the reply was handled. Without this wait, the checks for no callback
  // and no dialog could pass simply by being early.
  ASSERT_TRUE(test::pumpUntil([&] { return countLogged("registrado no histórico") == 1; })) << logs.joined();
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(historyPosts().size(), 1u);
  EXPECT_TRUE(completed.empty());
  EXPECT_EQ(shell->modalCount(), 0u) << "no dialog for a page that is gone";
}

TEST_F(PlayerHistoryTest, CertificateOpensTheAchievementDialogAndTheProfile) {
  backend.on("POST", "/history", Reply::json(200, {{"newCertificate", true}}));
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 1; })) << logs.joined();
  std::vector<Gtk::Button*> buttons;
  // A std::function, because the lambda calls itself. A button is a container too, so the search
  // goes on inside it.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) buttons.push_back(button);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) collect(*child);
    }
  };
  collect(*shell->topContent());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->get_label(), "UAU! VER MEU PERFIL");
  buttons[0]->clicked();
  // The video page sits at depth 2, so the profile pushed on top of it makes 3.
  ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == 3; }));
  auto* profile = dynamic_cast<ProfileScreen*>(&shell->navigator().top()->page());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->userId(), sl().get<services::AuthService>()->currentUser()->id());
}

TEST_F(PlayerHistoryTest, AchievementDialogClosesWithItsPage) {
  backend.on("POST", "/history", Reply::json(200, {{"newCertificate", true}}));
  VideoPlayerItem& page = show(params(video(), true, config(true)));
  ASSERT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
  player().emitDuration(100s);
  playThrough(0ms, 98s);
  ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 1; })) << logs.joined();
  item.reset();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
  // The dialog closes without its button being pressed, so no profile is pushed and the depth
  // stays as it was.
  EXPECT_EQ(shell->navigator().depth(), 2u);
}

}  // namespace
}  // namespace quorlen::app
