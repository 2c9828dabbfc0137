/*
 * Drives the learning hub page through its own widgets against a scripted backend, and checks what
 * it requests, what its three tabs draw and which pages it opens. A test first sets the backend's
 * answers, then signs in and opens the hub, and reads cards or rows once the loads have ended and
 * the tab's body has been rebuilt. The video and history state and the track state come from the
 * fixture's scope, where the waits ask whether a load is still running. Request counts run on from
 * the start of a test, so an expected number includes the reads made on opening.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/profile_provider.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/learning_load_failure.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_timeline_screen.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Builds a new value at each call. The tests compare a page's config with a second call, so they
// check equal content and not the same object.
AppConfig hubTenant() { return AppConfig::fromMap({{"app_name", "Acme"}, {"model", "b2b"}}); }

// The extra fields are written last, so one with the same key as a base field replaces it. The
// title travels under "titulo", the key these video records use for it.
Json hubVideo(const std::string& id, const std::string& title, Json extra = Json::object()) {
  Json video = {{"public_id", id}, {"url", "https://media.example.test/videos/" + id + ".mp4"}, {"titulo", title}};
  for (auto& [key, value] : extra.items()) video[key] = value;
  return video;
}

// The hub over the dashboard's fixture, with the track state in the scope.
class HubTest : public DashboardTest {
 protected:
  // The factory runs when the scope is first asked for the provider, not here, and takes it from
  // the service locator. The hub and tracks() can then look at the same state.
  HubTest() {
    scope->registerFactory<TrackProvider>([] { return sl().get<TrackProvider>(); });
  }

  // The path alone is not enough, because the feed and other pages may read /videos too. A request
  // without a filter yields an empty optional, which differs from "assigned" and adds 0, while a
  // matching one adds 1.
  std::size_t assignedRequests() const {
    std::size_t count = 0;
    for (const auto& request : backend.requests()) {
      count += request.path == "/videos" && request.queryValue("filter") == std::optional<std::string>("assigned");
    }
    return count;
  }
  std::size_t myTracksRequests() const { return requestsTo("/api/tracks/my-tracks"); }

  // Assigned videos and history as the backend answers them from now on.
  void answerLists(const Json& assigned, const Json& history) {
    // One path serves several lists, so a handler looks at the query where a fixed reply could
    // not. The assigned list is captured by copy because the handler runs long after this call and
    // its arguments are gone. A read with another filter gets an empty array.
    backend.onHandler("GET", "/videos", [assigned](const test::RecordedRequest& request) {
      if (request.queryValue("filter") == std::optional<std::string>("assigned")) return Reply::json(200, assigned);
      return Reply::json(200, Json::array());
    });
    backend.on("GET", "/history/:userId", Reply::json(200, history));
  }

  ProfileProvider& profile() { return scope->get<ProfileProvider>(); }
  TrackProvider& tracks() { return scope->get<TrackProvider>(); }

  // Also true before a load has begun. A caller that expects a load therefore waits for its
  // request to be recorded first, otherwise this wait could end at once on the old state.
  bool settled() { return !profile().isLoading() && !tracks().isLoading(); }

  // Opens the hub as its callers do and waits for its first loads to end.
  MyLearningHubScreen& openHub() {
    // The reference is taken before the pointer moves to the navigator, which owns the page from
    // then on. It may be used for as long as the page stays on the stack.
    auto page = std::make_unique<MyLearningHubScreen>(hubTenant(), 0);
    MyLearningHubScreen& hub = *page;
    shell->navigator().push(std::move(page));
    // The check is "at least one" so that a surplus read does not end in a timeout here. The exact
    // number is for the test itself to check.
    EXPECT_TRUE(test::pumpUntil([&] { return assignedRequests() >= 1 && myTracksRequests() >= 1; }));
    EXPECT_TRUE(test::pumpUntil([&] { return settled(); }));
    test::pumpPending();
    return hub;
  }

  // Chooses the tracks tab, which reads the tracks again, and waits for its
  // body to have built from what came back.
  LearningTracksTab& chooseTracksTab(MyLearningHubScreen& hub) {
    // Meant for one call, straight after openHub(): the opening made the first read of the tracks
    // and this click makes the second. With a further read before it, the wait for exactly 2 would
    // time out.
    hub.tabButton(MyLearningHubScreen::kTracksTab).clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return myTracksRequests() == 2 && settled(); }));
    LearningTracksTab& tab = hub.tracksTab();
    built(tab.body());
    return tab;
  }

  // Waits for the tab's body to have built from the settled state.
  static void built(ui::Rebuilder& body) {
    // A failed ASSERT leaves this helper and not the test that called it. It also needs a function
    // returning void, which is why the helpers that return a reference use EXPECT instead.
    ASSERT_TRUE(test::pumpUntil([&] { return !body.rebuildPending(); }));
  }

  // Keeps the order in which the cards are drawn, so comparing the result checks both filtering
  // and sorting.
  static std::vector<std::string> cardIds(AssignedVideosTab& tab) {
    std::vector<std::string> ids;
    for (const auto& card : tab.cards()) ids.push_back(card.videoId);
    return ids;
  }
};

TEST_F(HubTest, LoadsOnOpeningAndForEachSettledTab) {
  signIn();
  MyLearningHubScreen& hub = openHub();
  backend.roundTrip();
  EXPECT_EQ(assignedRequests(), 1u);
  EXPECT_EQ(myTracksRequests(), 1u);
  EXPECT_EQ(hub.titleLabel().get_text(), "Meu Aprendizado");

  struct Step {
    int tab;
    std::size_t assigned;
    std::size_t myTracks;
  };
  // The numbers are running totals. Tracks reads its list again (1 to 2), History reads nothing,
  // and going back to Assigned reads the assigned videos (1 to 2). The last step clicks the tab
  // that is already chosen, and both totals stay as they were.
  const Step steps[] = {{MyLearningHubScreen::kTracksTab, 1, 2},
                        {MyLearningHubScreen::kHistoryTab, 1, 2},
                        {MyLearningHubScreen::kAssignedTab, 2, 2},
                        {MyLearningHubScreen::kAssignedTab, 2, 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tab);
    hub.tabButton(step.tab).clicked();
    // Waiting for "at least" lets a surplus request fail the exact comparison below with its
    // number. Where a step expects no new request this holds at once, so the round trip further
    // down gives a stray one time to show up.
    ASSERT_TRUE(
        test::pumpUntil([&] { return assignedRequests() >= step.assigned && myTracksRequests() >= step.myTracks; }));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    backend.roundTrip();
    EXPECT_EQ(assignedRequests(), step.assigned);
    EXPECT_EQ(myTracksRequests(), step.myTracks);
  }

  // The refresh button reads both lists whichever tab is open: here Assigned is chosen, and the
  // tracks still go from 2 to 3.
  hub.refreshButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return assignedRequests() == 3 && myTracksRequests() == 3; }));
  ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
}

TEST_F(HubTest, AssignedCardsShowProgressAndResumeFromTheFirstHistoryEntry) {
  // The rates sit on either side of the point where a video counts as complete: 0.949 is still in
  // progress and 0.95 is done. "half" has two entries so that taking the last or the highest one
  // would show, and "2025-3-5" is a due date that is not in the usual form.
  answerLists(Json::array({hubVideo("none", "A sem histórico", {{"dueDate", "2025-03-05T02:00:00Z"}}),
                           hubVideo("half", "B metade"), hubVideo("short", "C dois segundos"),
                           hubVideo("almost", "D quase", {{"dueDate", "2025-3-5"}}), hubVideo("done", "E completo")}),
              Json::array({{{"videoId", "half"}, {"completionRate", 0.5}, {"watchDuration", 125}},
                           {{"videoId", "half"}, {"completionRate", 0.9}, {"watchDuration", 400}},
                           {{"videoId", "short"}, {"completionRate", 0.5}, {"watchDuration", 2}},
                           {{"videoId", "almost"}, {"completionRate", 0.949}, {"watchDuration", 300}},
                           {{"videoId", "done"}, {"completionRate", 0.95}, {"watchDuration", 300}}}));
  signIn();
  MyLearningHubScreen& hub = openHub();
  AssignedVideosTab& tab = hub.assignedTab();
  built(tab.body());

  // An empty optional means that the chip is not there at all, or that the card has no second to
  // resume from. That differs from a chip with empty text.
  struct Expected {
    const char* id;
    const char* badge;
    std::optional<std::string> due;
    std::optional<std::string> status;
    std::optional<std::int64_t> startAt;
    double bar;
  };
  // "half" uses its first entry, so 125 seconds give 2:05 and not the 400 of the second. Two
  // seconds are too few to resume from and leave the plain badge. The rate is cut, not rounded:
  // 0.949 gives 94%. A finished video fills its bar to 1.0 and drops its resume point, although
  // 300 seconds were recorded. A due date that cannot be read is shown as it came.
  const Expected expected[] = {
      {"none", "Vídeo", "Vence em: 05/03/2025", std::nullopt, std::nullopt, 0.0},
      {"half", "2:05", std::nullopt, "50% assistido", 125, 0.5},
      {"short", "Vídeo", std::nullopt, "50% assistido", std::nullopt, 0.5},
      {"almost", "5:00", "Vence em: 2025-3-5", "94% assistido", 300, 0.949},
      {"done", "Vídeo", std::nullopt, "Concluído", std::nullopt, 1.0},
  };
  ASSERT_EQ(tab.cards().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& card = tab.cards()[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(card.videoId, e.id);
    EXPECT_EQ(card.badge->get_text(), e.badge);
    EXPECT_EQ(card.dueChip ? std::optional<std::string>(card.dueChip->get_text()) : std::nullopt, e.due);
    EXPECT_EQ(card.statusChip ? std::optional<std::string>(card.statusChip->get_text()) : std::nullopt, e.status);
    EXPECT_EQ(card.startAt, e.startAt);
    // The fraction is a floating-point number, so it is compared within a small tolerance.
    EXPECT_NEAR(card.bar->get_fraction(), e.bar, 1e-9);
  }

  // A tap opens the feed on that one video; closing it reloads the lists once.
  const std::size_t before = assignedRequests();
  // Index 1 is "half", the card with both a history and a resume point.
  tab.cards()[1].button->clicked();
  auto* feed = dynamic_cast<VideoFeedScreen*>(topPage());
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->config(), hubTenant());
  ASSERT_EQ(feed->videos().size(), 1u);
  EXPECT_EQ(feed->videos()[0].id(), "half");
  // Taken while the feed is open: the reload belongs to closing it, so the count must not have
  // moved yet. Reads of /videos that the feed makes with another filter are not counted.
  backend.roundTrip();
  EXPECT_EQ(assignedRequests(), before);
  // The feed starts that video at the second it was left at.
  EXPECT_EQ(feed->params().targetVideoId, std::optional<std::string>("half"));
  EXPECT_EQ(feed->params().startAtSeconds, 125);
  shell->navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return assignedRequests() == before + 1; }));
  ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
  backend.roundTrip();
  EXPECT_EQ(assignedRequests(), before + 1);

  // Every card opens its own video at its own second; without one, at the start.
  for (std::size_t index : {0u, 2u, 3u}) {
    // Closing the feed reloads the lists and builds the cards anew, so the body must be up to date
    // before a card is looked up again.
    built(tab.body());
    const auto& card = tab.cards().at(index);
    SCOPED_TRACE(card.videoId);
    // The id and the second are copied before the click, because the card they come from may be
    // replaced once the page changes.
    const std::string id = card.videoId;
    const std::optional<std::int64_t> startAt = card.startAt;
    card.button->clicked();
    auto* opened = dynamic_cast<VideoFeedScreen*>(topPage());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->params().targetVideoId, std::optional<std::string>(id));
    EXPECT_EQ(opened->params().startAtSeconds, startAt.value_or(0));
    shell->navigator().pop();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
  }
}

TEST_F(HubTest, SearchAndSortReorderTheAssignedCards) {
  // The backend's order is deliberately unsorted and the records carry no dates. The "oldest" and
  // "newest" cases below thus rest on the order received alone.
  answerLists(Json::array({hubVideo("a10", "Aula 10"), hubVideo("a3", "Aula 3"), hubVideo("a3b", "Aula3"),
                           hubVideo("seg", "Segurança", {{"tags", {"NR-10"}}}), hubVideo("a2", "aula 2")}),
              Json::array());
  signIn();
  MyLearningHubScreen& hub = openHub();
  AssignedVideosTab& tab = hub.assignedTab();
  built(tab.body());
  // "aula" is a prefix of "aula ": "Aula3" comes first.
  EXPECT_EQ(cardIds(tab), (std::vector<std::string>{"a3b", "a2", "a3", "a10", "seg"}));

  struct Case {
    const char* query;
    const char* sortKey;
    std::vector<std::string> ids;
  };
  // The space in "aula " takes part in the match and leaves out "Aula3", so the query is not
  // trimmed there. A query of spaces alone filters nothing. "nr-1" finds "seg" through its tag
  // "NR-10", in spite of the case. "oldest" is the backend's order and "newest" its reverse.
  const Case cases[] = {
      {"aula ", "natural_asc", {"a2", "a3", "a10"}},
      {"aula ", "natural_desc", {"a10", "a3", "a2"}},
      {"nr-1", "natural_asc", {"seg"}},
      {"   ", "oldest", {"a10", "a3", "a3b", "seg", "a2"}},
      {"   ", "newest", {"a2", "seg", "a3b", "a3", "a10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.query + "' " + c.sortKey);
    // Text and sort key are both changed before the body is awaited, so the cards are compared
    // after both have taken effect. The clear button shows for a query of spaces too, since it
    // depends on the text in the entry and not on whether it filters.
    hub.assignedTab().searchBar().entry().set_text(c.query);
    hub.assignedTab().searchBar().sortMenu().set_active_id(c.sortKey);
    EXPECT_EQ(hub.sortKey(), c.sortKey);
    EXPECT_TRUE(tab.searchBar().clearShown());
    built(tab.body());
    EXPECT_EQ(cardIds(tab), c.ids);
  }

  // Nothing matching shows the same empty state as nothing assigned.
  tab.searchBar().entry().set_text("inexistente");
  built(tab.body());
  EXPECT_TRUE(tab.cards().empty());
  ASSERT_NE(tab.emptyState(), nullptr);
  EXPECT_TRUE(shows(*tab.emptyState(), "Bom trabalho! Você concluiu todos os prazos."));
  // Clearing must empty the query kept by the hub as well as the entry, or the list would stay
  // filtered behind an empty field.
  tab.searchBar().clear();
  EXPECT_EQ(hub.query(), "");
  EXPECT_FALSE(tab.searchBar().clearShown());
  built(tab.body());
  EXPECT_EQ(tab.cards().size(), 5u);
}

TEST_F(HubTest, HistoryShowsOneRowPerVideoWithItsHighestRate) {
  const Json a = hubVideo("A", "Vídeo A");
  const Json b = hubVideo("B", "Vídeo B");
  const Json c = hubVideo("C", "Vídeo C");
  // Five entries make three rows: the two for A are merged, and X is left out because its
  // videoDetails is null, which leaves nothing to draw or open.
  answerLists(
      Json::array({c}),
      Json::array(
          {{{"videoId", "A"}, {"completionRate", 0.4}, {"watchedAt", "2025-03-01T10:00:00Z"}, {"videoDetails", a}},
           {{"videoId", "B"}, {"completionRate", 1.0}, {"watchedAt", "2025-03-01T12:00:00Z"}, {"videoDetails", b}},
           {{"videoId", "A"}, {"completionRate", 0.9}, {"watchedAt", "2025-03-02T10:00:00Z"}, {"videoDetails", a}},
           {{"videoId", "X"}, {"completionRate", 0.5}, {"videoDetails", nullptr}},
           {{"videoId", "C"}, {"completionRate", 0.97}, {"watchedAt", "2025-03-03T10:00:00Z"}, {"videoDetails", c}}}));
  signIn();
  MyLearningHubScreen& hub = openHub();
  // Choosing History sends no request, so waiting for the body to be built is enough.
  hub.tabButton(MyLearningHubScreen::kHistoryTab).clicked();
  LearningHistoryTab& tab = hub.historyTab();
  built(tab.body());

  ASSERT_EQ(tab.rows().size(), 3u);
  struct Expected {
    const char* id;
    const char* date;
    std::optional<std::string> chip;  // none: the done mark
  };
  // A keeps the date of its first entry, 1 March, but the highest of its rates 0.4 and 0.9, so the
  // two parts of its row come from different entries.
  const Expected expected[] = {{"A", "Visto em: 01/03/2025", "90%"},
                               {"B", "Visto em: 01/03/2025", std::nullopt},
                               // Still assigned: its rate, not the done mark.
                               {"C", "Visto em: 03/03/2025", "97%"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& row = tab.rows()[i];
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(row.videoId, expected[i].id);
    EXPECT_EQ(row.date->get_text(), expected[i].date);
    EXPECT_EQ(row.rateChip ? std::optional<std::string>(row.rateChip->get_text()) : std::nullopt, expected[i].chip);
    // A row carries either the rate or the done mark, never both and never neither.
    EXPECT_EQ(row.doneMark != nullptr, !expected[i].chip);
  }

  // The feed opened from History reloads nothing when it closes.
  const std::size_t before = assignedRequests();
  tab.rows()[0].button->clicked();
  auto* feed = dynamic_cast<VideoFeedScreen*>(topPage());
  ASSERT_NE(feed, nullptr);
  ASSERT_EQ(feed->videos().size(), 1u);
  EXPECT_EQ(feed->videos()[0].id(), "A");
  shell->navigator().pop();
  test::pumpPending();
  backend.roundTrip();
  EXPECT_EQ(assignedRequests(), before);
}

TEST_F(HubTest, FailedLoadsShowTheFailureAndRetryNeverTheEmptyState) {
  // A fixed reply on /videos answers every filter, so the assigned list fails whatever the query
  // holds.
  backend.on("GET", "/videos", Reply::json(500, Json{{"error", "falhou"}}));
  backend.on("GET", "/history/:userId", Reply::json(500, Json{{"error", "falhou"}}));
  backend.on("GET", "/api/tracks/my-tracks", Reply::json(500, Json{{"error", "falhou"}}));
  signIn();
  MyLearningHubScreen& hub = openHub();

  AssignedVideosTab& assigned = hub.assignedTab();
  built(assigned.body());
  ASSERT_NE(assigned.failure(), nullptr);
  EXPECT_EQ(assigned.emptyState(), nullptr);
  EXPECT_FALSE(shows(assigned, "Bom trabalho! Você concluiu todos os prazos."));

  LearningTracksTab& tracksTab = chooseTracksTab(hub);
  ASSERT_NE(tracksTab.failure(), nullptr);
  EXPECT_EQ(tracksTab.emptyState(), nullptr);
  // The tab repeats the provider's own error text, so the two are compared instead of a literal.
  EXPECT_EQ(tracksTab.failure()->message().get_text(), tracks().error());
  EXPECT_FALSE(shows(tracksTab, "Nenhuma trilha encontrada"));
  // The backend still answers 500 here. This step checks only that the button sends a third read,
  // after the opening and the choice of the tab.
  tracksTab.failure()->retryButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return myTracksRequests() == 3; }));

  hub.tabButton(MyLearningHubScreen::kHistoryTab).clicked();
  LearningHistoryTab& history = hub.historyTab();
  built(history.body());
  ASSERT_NE(history.failure(), nullptr);
  EXPECT_EQ(history.emptyState(), nullptr);

  // Once the backend answers, the retry shows the lists.
  answerLists(Json::array(), Json::array());
  // Only the videos and the history answer now; the tracks go on failing, which does not keep
  // settled() from becoming true. The retry on History also reads the assigned videos, which is
  // why their count tells that the reload has started.
  const std::size_t before = assignedRequests();
  history.failure()->retryButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return assignedRequests() == before + 1; }));
  ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
  built(history.body());
  EXPECT_EQ(history.failure(), nullptr);
  ASSERT_NE(history.emptyState(), nullptr);
}

// The empty tracks tab speaks the active language and follows a change of it.
TEST_F(HubTest, TheEmptyTracksTabFollowsTheLanguage) {
  backend.on("GET", "/api/tracks/my-tracks", Reply::json(200, Json::array()));
  signIn();
  MyLearningHubScreen& hub = openHub();
  LearningTracksTab& tab = chooseTracksTab(hub);
  ASSERT_NE(tab.emptyState(), nullptr);
  EXPECT_TRUE(shows(*tab.emptyState(), "Nenhuma trilha encontrada"));
  EXPECT_TRUE(
      shows(*tab.emptyState(), "Suas trilhas de aprendizagem oficiais atribuídas pelo gestor aparecerão aqui."));

  language->setLocale(Locale("en"));
  // The empty state is fetched anew at each turn, because a rebuild may replace the widget or
  // leave it null for a moment. A pointer kept from before the change could be stale.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.emptyState() && shows(*tab.emptyState(), "No tracks found"); }));
  EXPECT_TRUE(shows(*tab.emptyState(), "Your official learning tracks assigned by your manager will appear here."));
  EXPECT_FALSE(shows(*tab.emptyState(), "Nenhuma trilha encontrada"));
}

TEST_F(HubTest, TrackCardsOpenTheTimelineAndReloadOnReturn) {
  // The three tracks cover a missing "progress", one just short of the end and a finished one. In
  // t2 the rate and the list of completed videos disagree on purpose, which shows which of them
  // feeds which text.
  backend.on(
      "GET", "/api/tracks/my-tracks",
      Reply::json(
          200, Json::array(
                   {{{"_id", "t1"},
                     {"title", "Integração"},
                     {"description", ""},
                     {"videos", Json::array({{{"videoId", hubVideo("v1", "1")}}, {{"videoId", hubVideo("v2", "2")}}})}},
                    {{"_id", "t2"},
                     {"title", "Segurança"},
                     {"videos", Json::array({{{"videoId", hubVideo("v1", "1")}},
                                             {{"videoId", hubVideo("v2", "2")}},
                                             {{"videoId", hubVideo("v3", "3")}},
                                             {{"videoId", hubVideo("v4", "4")}},
                                             {{"videoId", hubVideo("v5", "5")}}})},
                     {"progress", {{"progressRate", 0.999}, {"completedVideos", {"v1", "v2", "v3"}}}}},
                    {{"_id", "t3"},
                     {"title", "Concluída"},
                     {"videos", Json::array({{{"videoId", hubVideo("v1", "1")}}})},
                     {"progress", {{"progressRate", 1.0}, {"completedVideos", {"v1"}}}}}})));
  signIn();
  MyLearningHubScreen& hub = openHub();
  LearningTracksTab& tab = chooseTracksTab(hub);

  struct Expected {
    const char* id;
    const char* percent;
    const char* count;
    bool done;
  };
  // Without progress a track counts as 0% and 0 videos. The rate 0.999 is cut to 99% and does not
  // make the track done, and "3 de 5" comes from the three completed ids, not from the rate.
  const Expected expected[] = {{"t1", "0% concluído", "0 de 2 vídeos", false},
                               {"t2", "99% concluído", "3 de 5 vídeos", false},
                               {"t3", "100% concluído", "1 de 1 vídeos", true}};
  ASSERT_EQ(tab.cards().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(tab.cards()[i].trackId, expected[i].id);
    EXPECT_EQ(tab.cards()[i].percent->get_text(), expected[i].percent);
    EXPECT_EQ(tab.cards()[i].count->get_text(), expected[i].count);
    EXPECT_EQ(tab.cards()[i].done, expected[i].done);
  }

  const std::size_t assignedBefore = assignedRequests();
  tab.cards()[1].button->clicked();
  auto* timeline = dynamic_cast<TrackTimelineScreen*>(topPage());
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->trackId(), "t2");
  shell->navigator().pop();
  // Coming back reads both lists: the tracks for the third time, after opening and choosing the
  // tab, and the assigned videos once more.
  ASSERT_TRUE(test::pumpUntil([&] { return myTracksRequests() == 3 && assignedRequests() == assignedBefore + 1; }));
  ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
}

TEST_F(HubTest, PullingPastTheTopReloadsWithASpinnerUntilTheLoadEnds) {
  answerLists(Json::array({hubVideo("v", "Vídeo")}), Json::array());
  signIn();
  MyLearningHubScreen& hub = openHub();
  ui::PullToRefresh& pull = hub.assignedTab().pull();
  EXPECT_FALSE(pull.spinner().get_visible());

  // Set after the hub has loaded, so that the opening is answered as usual and only the reload
  // hangs. The held history read keeps the refresh running for as long as the checks need it.
  backend.on("GET", "/history/:userId", Reply::never());
  auto historyReads = [&] {
    std::size_t count = 0;
    // Compares the start of the path, because the user's id follows it.
    for (const auto& request : backend.requests()) count += request.path.rfind("/history/", 0) == 0;
    return count;
  };
  // The signal is emitted on the GTK object itself, which stands in for the gesture. Handlers run
  // before the call returns, so the refresh can be checked on the next line without pumping.
  g_signal_emit_by_name(pull.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  ASSERT_TRUE(pull.refreshing());
  EXPECT_TRUE(pull.spinner().get_visible());
  // A second pull during the reload starts nothing more.
  g_signal_emit_by_name(pull.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  g_signal_emit_by_name(pull.scroller().gobj(), "edge-overshot", GTK_POS_BOTTOM);
  // The held read must have reached the backend before it is answered.
  ASSERT_TRUE(test::pumpUntil([&] { return historyReads() == 2 && assignedRequests() == 2; }));
  // The count stays at 2, one read for opening and one for the first pull, so the second pull and
  // the one at the bottom added none. The assigned list may have been answered by now, but the
  // spinner stays until the history has come too.
  backend.roundTrip();
  EXPECT_EQ(assignedRequests(), 2u);
  EXPECT_TRUE(pull.refreshing());

  backend.answerHeld(Reply::json(200, Json::array()));
  ASSERT_TRUE(test::pumpUntil([&] { return !pull.refreshing(); }));
  EXPECT_FALSE(pull.spinner().get_visible());
  EXPECT_FALSE(profile().isLoading());
}

TEST_F(HubTest, FeedButtonOpensTheHubWithTheFeedsConfig) {
  signIn();
  auto page = std::make_unique<VideoFeedScreen>(hubTenant());
  // Taken before the move, since the navigator owns the feed afterwards and the button is still
  // needed.
  VideoFeedScreen& feed = *page;
  shell->navigator().push(std::move(page));
  test::pumpPending();
  feed.learningButton().clicked();
  auto* hub = dynamic_cast<MyLearningHubScreen*>(topPage());
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->config(), hubTenant());
  EXPECT_EQ(hub->initialTab(), 0);
  EXPECT_EQ(hub->selectedTab(), MyLearningHubScreen::kAssignedTab);
  // Lets the hub's first loads finish, so that the fixture is not torn down in the middle of them.
  ASSERT_TRUE(test::pumpUntil([&] { return myTracksRequests() >= 1 && settled(); }));
}

}  // namespace
}  // namespace quorlen::app
