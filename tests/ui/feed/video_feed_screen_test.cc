/*
 * Drives the feed screen against a test backend, with players from a recording factory and a clock
 * moved by hand, and checks its requests, paging, player lifetime, bell polling and what each role
 * sees. A test registers its routes first, since open() pushes the screen and loading starts at
 * once; waitIdle() or waitForFeedRequests() then pumps the main loop until the result is in. The
 * navigator owns the screen and `feed` only points at it, so tests that open several feeds call
 * closeFeed() between them. Recorded requests add up over the whole test, which is why many checks
 * compare with an earlier count.
 */
#include "app/feed/video_feed_screen.h"

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "app/account/login_screen.h"
#include "app/account/profile_header_info.h"
#include "app/account/profile_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/root/placeholder_screen.h"
#include "app/core/services/auth_service.h"
#include "app/feed/attention_popup_widget.h"
#include "app/feed/load_more_page.h"
#include "app/feed/poa_service.h"
#include "app/feed/quiz_gate.h"
#include "app/feed/video_preload_service.h"
#include "app/feed/video_social_actions.h"
#include "app/learning/notifications_screen.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/ui/feed/player_item_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using test::RecordedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;

Json record(const std::string& id) {
  return Json{{"public_id", id}, {"url", "https://media.example.test/" + id + ".mp4"}, {"titulo", "Vídeo " + id}};
}

Json records(const std::vector<std::string>& ids) {
  Json list = Json::array();
  for (const auto& id : ids) list.push_back(record(id));
  return list;
}

// The number in an id equals its index: ids("v", 25) ends with "v24", and "v23" sits at index 23.
// Tests on targets and neighbours rely on this.
std::vector<std::string> ids(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

class VideoFeedScreenTest : public PlayerItemTest {
 protected:
  // The screen holds pointers to the fixture's clock and lifecycle, so it has to be gone before
  // the base class tears those down.
  ~VideoFeedScreenTest() override { closeFeed(); }

  static AppConfig feedConfig(const std::string& model, std::vector<std::string> tags = {}, bool training = false) {
    return AppConfig::fromMap({{"app_name", "Quorlen"},
                               {"model", model},
                               {"primary_color", "#1E5EFF"},
                               {"enable_gifts", false},
                               {"allowed_tags", tags},
                               {"enable_training_progress", training}});
  }

  // `search` builds the page that the search button pushes; the tests that tap that button pass
  // one. The clock and lifecycle are handed over as plain pointers and must outlive the screen.
  VideoFeedScreen& open(VideoFeedScreen::Params params, std::function<std::unique_ptr<Gtk::Widget>()> search = {}) {
    VideoFeedScreen::Environment environment;
    environment.clock = &clock;
    environment.lifecycle = &lifecycle;
    environment.searchPage = std::move(search);
    auto screen = std::make_unique<VideoFeedScreen>(std::move(params), environment);
    // Taken before the move, because the navigator owns the screen afterwards. The pointer is good
    // until the page is popped and destroyed.
    feed = screen.get();
    shell->navigator().push(std::move(screen));
    test::pumpPending();
    return *feed;
  }

  VideoFeedScreen& open(const AppConfig& config) {
    VideoFeedScreen::Params params;
    params.config = config;
    return open(std::move(params));
  }

  // Pops the feed and waits until its page is gone.
  void closeFeed() {
    // Makes a second call harmless: many tests close the feed themselves and the destructor calls
    // this again.
    if (!feed) return;
    // Pops down to the home page, so a login, search or notifications page still lying above the
    // feed goes as well.
    ui::Navigator& navigator = shell->navigator();
    while (navigator.depth() > 1) navigator.pop();
    feed = nullptr;
    // A popped page is destroyed later, from the main loop, so the release of its players is the
    // sign to wait for. Without this wait the next feed in a loop could start with the old one's
    // players still counted.
    test::pumpUntil([&] { return livePlayers() == 0; }, 10s);
  }

  // Serves `list` at `path` in pages ("page", "limit").
  void servePages(const std::string& path, std::vector<std::string> list) {
    // The handler outlives this call, so it holds its own copy of the list. Pages count from 1:
    // with 19 ids and a limit of 10, page 2 covers indexes 10 to 18 and returns nine records. A
    // page past the end returns an empty array.
    backend.onHandler("GET", path, [list](const RecordedRequest& r) {
      const long limit = std::atol(r.queryValue("limit").value_or("10").c_str());
      const long page = std::atol(r.queryValue("page").value_or("1").c_str());
      std::vector<std::string> cut;
      for (long i = (page - 1) * limit; i < page * limit && i < long(list.size()); ++i) cut.push_back(list[size_t(i)]);
      return Reply::json(200, records(cut));
    });
  }

  std::vector<RecordedRequest> feedRequests() const {
    std::vector<RecordedRequest> out;
    for (auto& r : backend.requests()) {
      if (r.method == "GET" && (r.path == "/videos" || r.path == "/videos/following")) out.push_back(r);
    }
    return out;
  }

  // `count` is a total since the test began, and more requests than that also satisfy it. Where an
  // extra request would be wrong, the test checks the exact number afterwards.
  bool waitForFeedRequests(size_t count) {
    return test::pumpUntil([&] { return feedRequests().size() >= count; });
  }

  size_t statusRequests() const {
    size_t n = 0;
    for (auto& r : backend.requests()) n += r.path == "/notifications/unread-status";
    return n;
  }

  // Players someone besides the factory still holds.
  size_t livePlayers() const {
    size_t n = 0;
    // The factory's list keeps one reference to each player it made, so a count of 1 means that
    // everyone else has let go. The loop takes each pointer by reference because a copy would
    // raise the count itself.
    for (const auto& p : players->created()) n += p.use_count() > 1;
    return n;
  }

  std::vector<std::string> shownIds() const {
    std::vector<std::string> out;
    for (const auto& v : feed->videos()) out.push_back(v.id());
    return out;
  }

  int activeItems() {
    int active = 0;
    for (int i = 0; i < int(feed->videos().size()); ++i) {
      // itemAt() gives null for a video whose page is not built at the moment, which is normal for
      // those far from the current one.
      if (VideoPlayerItem* item = feed->itemAt(i)) active += item->isActive();
    }
    return active;
  }

  Gtk::Widget& top() { return shell->navigator().top()->page(); }
  std::string topName() {
    if (dynamic_cast<LoginScreen*>(&top())) return "LoginScreen";
    if (dynamic_cast<NotificationsScreen*>(&top())) return "NotificationsScreen";
    // Screens other than the three kinds named here give an empty string.
    auto* placeholder = dynamic_cast<PlaceholderScreen*>(&top());
    return placeholder ? placeholder->screenName() : "";
  }

  void waitIdle() {
    // A failed ASSERT leaves only this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE(test::pumpUntil([&] { return !feed->isLoading(); })) << logs.joined();
    // The load has ended, but a further request may just have been sent. The round trip gives it
    // time to be recorded, so exact counts read after waitIdle() would show it.
    backend.roundTrip();
    test::pumpPending();
  }

  // Null while no feed is open. A test that reaches a feed without open() sets this itself, so
  // that the destructor still closes it.
  VideoFeedScreen* feed = nullptr;
};

TEST_F(VideoFeedScreenTest, EachFeedSendsItsOwnRequest) {
  struct Case {
    const char* what;
    std::string model;
    bool signedIn;
    // Null where the selection the feed opens with is itself the case under test.
    std::function<void(VideoFeedScreen&)> pick;
    std::string path;
    std::map<std::string, std::string> query;  // besides page and limit
    // Whether the first page is expected to show its intro.
    bool intro;
  };
  // The signed-out case has to stay first: the loop signs in once and nothing signs out again.
  const std::vector<Case> cases = {
      {"social, signed out", "social", false, nullptr, "/videos", {}, false},
      {"social opens on Descobrir", "social", true, nullptr, "/videos", {}, false},
      {"tag",
       "social",
       true,
       [](VideoFeedScreen& f) { f.filterByTag("receitas & cia"); },
       "/videos",
       {{"tag", "receitas & cia"}},
       false},
      {"search", "social", true, [](VideoFeedScreen& f) { f.applySearch("T#1"); }, "/videos", {{"q", "T#1"}}, false},
      {"Seguindo",
       "social",
       true,
       [](VideoFeedScreen& f) { f.switchFeed("Seguindo"); },
       "/videos/following",
       {},
       false},
      {"b2b opens on Trilhas Oficiais", "b2b", true, nullptr, "/videos", {}, false},
      {"Atribuídos",
       "b2b",
       true,
       [](VideoFeedScreen& f) { f.switchFeed("Atribuídos"); },
       "/videos",
       {{"filter", "assigned"}},
       true},
      {"Dicas Rápidas",
       "b2b",
       true,
       [](VideoFeedScreen& f) { f.switchFeed("Dicas Rápidas"); },
       "/videos",
       {{"filter", "ugc"}},
       false},
  };
  // Both routes give the same single video, so the cases can differ only in the request sent and
  // in the intro.
  backend.on("GET", "/videos", Reply::json(200, records({"x"})));
  backend.on("GET", "/videos/following", Reply::json(200, records({"x"})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.signedIn && !sl().get<services::AuthService>()->isAuthenticated()) signIn();
    VideoFeedScreen& screen = open(feedConfig(c.model));
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.isLoading(); }));
    if (c.pick) {
      // The opening load is already in the list, so the pick is recognised by one request more
      // than before.
      const size_t before = feedRequests().size();
      c.pick(screen);
      ASSERT_TRUE(waitForFeedRequests(before + 1));
      ASSERT_TRUE(test::pumpUntil([&] { return !screen.isLoading(); }));
    }
    const RecordedRequest last = feedRequests().back();
    EXPECT_EQ(last.path, c.path);
    std::map<std::string, std::string> query;
    // The whole query is compared as a map: parameter order does not matter, but a leftover one,
    // such as a tag kept after changing feeds, fails the case.
    for (auto& [k, v] : last.queryItems()) query[k] = v;
    std::map<std::string, std::string> expected = c.query;
    expected["page"] = "1";
    expected["limit"] = "10";
    EXPECT_EQ(query, expected);
    auto auth = sl().get<services::AuthService>();
    EXPECT_EQ(last.header("Authorization").has_value(), c.signedIn);
    // With an empty key the header has to be absent altogether; a header with an empty value would
    // not equal nullopt.
    EXPECT_EQ(last.header("x-api-key"),
              auth->currentApiKey().empty() ? std::nullopt : std::optional<std::string>(auth->currentApiKey()));
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    ASSERT_NE(screen.itemAt(0), nullptr);
    EXPECT_EQ(screen.itemAt(0)->showIntro(), c.intro);
    closeFeed();
  }
}

TEST_F(VideoFeedScreenTest, PagesComeOnlyThroughTheLoadMorePage) {
  signIn();
  // With pages of ten, 19 videos make one full page and one of nine. The full page leaves more to
  // ask for, and the short one ends the list.
  std::vector<std::string> list = ids("a", 19);
  servePages("/videos", list);
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  ASSERT_EQ(screen.videos().size(), 10u);
  EXPECT_EQ(feedRequests().size(), 1u) << "no page before the button is tapped";
  // Ten videos plus the load-more page, which comes after them at index 10.
  EXPECT_EQ(screen.pager().pageCount(), 11);

  ASSERT_TRUE(screen.pager().jumpToPage(10));
  LoadMorePage* more = screen.loadMorePage();
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->button().get_label(), "Carregar Mais");
  EXPECT_FALSE(more->failureLabel().get_visible());
  more->button().clicked();
  // Checked before the loop is pumped again, so the tap itself has to swap the button for the
  // spinner, not the reply.
  EXPECT_TRUE(more->spinner().get_visible());
  EXPECT_FALSE(more->button().get_visible());
  ASSERT_TRUE(waitForFeedRequests(2));
  EXPECT_EQ(feedRequests().back().queryValue("page"), "2");
  waitIdle();
  // Nine videos: the last page; no further page is offered.
  EXPECT_EQ(screen.videos().size(), 19u);
  EXPECT_FALSE(screen.hasMore());
  EXPECT_EQ(screen.pager().pageCount(), 19);
  EXPECT_EQ(screen.loadMorePage(), nullptr);
  // The index stays at 10 while its content changes: the load-more page stood there, and now the
  // video "a10" does. It has to become active without the user moving.
  EXPECT_EQ(screen.currentIndex(), 10) << "the first new video takes the last page's place";
  ASSERT_NE(screen.itemAt(10), nullptr);
  EXPECT_TRUE(screen.itemAt(10)->isActive());
  EXPECT_EQ(countLogged("✅ Loaded 9 new videos (Total: 19) for Feed: Descobrir"), 1u) << logs.joined();
}

TEST_F(VideoFeedScreenTest, RepeatsAddNothingAndABodyThatIsNoListFailsOnlyItsPage) {
  signIn();
  // The records inside are readable, but the body is an object and not an array, so the page as a
  // whole fails. Single bad records inside an array are only skipped.
  Json bad = Json{{"videos", records(ids("b", 10))}};
  backend.onSequence("GET", "/videos",
                     {Reply::json(200, records(ids("a", 10))), Reply::json(200, records(ids("a", 10))),
                      Reply::json(200, bad), Reply::json(200, records(ids("c", 3)))});
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  ASSERT_TRUE(screen.pager().jumpToPage(10));
  screen.loadMorePage()->button().clicked();
  ASSERT_TRUE(waitForFeedRequests(2));
  waitIdle();
  EXPECT_EQ(screen.videos().size(), 10u) << "ten repeats add nothing";
  // page() is the next page to ask for: after pages 1 and 2 it reads 3, and the following request
  // carries page=3.
  EXPECT_EQ(screen.page(), 3) << "but still advance";
  EXPECT_TRUE(screen.hasMore());

  screen.loadMorePage()->button().clicked();
  ASSERT_TRUE(waitForFeedRequests(3));
  EXPECT_EQ(feedRequests().back().queryValue("page"), "3");
  waitIdle();
  // A failure on a later page keeps the pager and shows its message on the load-more page. The
  // page number must not advance, or the retry would skip the ten videos of page 3.
  EXPECT_TRUE(screen.failed());
  EXPECT_EQ(shownIds(), ids("a", 10)) << "loaded videos stay";
  EXPECT_EQ(screen.bodyShown(), "pager");
  LoadMorePage* last = screen.loadMorePage();
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->failureLabel().get_visible());
  EXPECT_EQ(last->failureLabel().get_text(), "Não foi possível carregar os vídeos.");
  EXPECT_EQ(last->button().get_label(), "Tentar novamente");
  EXPECT_EQ(countLogged("Erro ao carregar vídeos: "), 1u);

  last->button().clicked();
  ASSERT_TRUE(waitForFeedRequests(4));
  EXPECT_EQ(feedRequests().back().queryValue("page"), "3") << "the failed page again";
  waitIdle();
  // The ten videos from page 1 plus three new ones; success also clears the failure flag.
  EXPECT_EQ(screen.videos().size(), 13u);
  EXPECT_FALSE(screen.failed());
}

// Records the client cannot read are skipped one by one, each logged; the
// rest of the page shows.
TEST_F(VideoFeedScreenTest, UnreadableRecordsAreSkippedAndTheRestShows) {
  signIn();
  Json bad = record("x");
  // Bad in four ways: an id that is an array, a plain string, a null and a url that is a number.
  // With the two good records they make a list of six, hence four log lines and two videos shown.
  bad["public_id"] = Json::array({"x"});
  Json wrongUrl = record("y");
  wrongUrl["url"] = 42;
  Json list = Json::array({bad, "text", nullptr, record("g1"), wrongUrl, record("g2")});
  backend.onSequence("GET", "/videos", {Reply::json(200, list)});
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  EXPECT_FALSE(screen.failed());
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(screen.bodyShown(), "pager");
  EXPECT_EQ(countLogged("Vídeo ignorado na posição "), 4u);
  EXPECT_EQ(countLogged("Erro ao carregar vídeos: "), 0u);
}

TEST_F(VideoFeedScreenTest, FailedFirstPageShowsTheFailureAndARetry) {
  // A server error and then a valid empty list. Neither leaves a video to show, yet the screen has
  // to tell them apart, as only the first offers a retry.
  backend.onSequence("GET", "/videos", {Reply::empty(500), Reply::json(200, Json::array())});
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  EXPECT_EQ(screen.bodyShown(), "failure");
  std::vector<Gtk::Button*> buttons = buttonsIn(screen.failurePage());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->get_label(), "Tentar novamente");
  buttons[0]->clicked();
  ASSERT_TRUE(waitForFeedRequests(2));
  waitIdle();
  // Now truly empty: the empty page, not the failure.
  EXPECT_EQ(screen.bodyShown(), "empty");
}

TEST_F(VideoFeedScreenTest, ReplyOfAnEarlierSelectionNeverShows) {
  struct Case {
    const char* what;
    std::function<void(VideoFeedScreen&)> pick;
  };
  // Three ways to change the selection while the first page is still on its way; each must make
  // that earlier reply void.
  const std::vector<Case> cases = {
      {"feed", [](VideoFeedScreen& f) { f.chipsBar().chipButton("Seguindo", true)->clicked(); }},
      {"tag", [](VideoFeedScreen& f) { f.chipsBar().chipButton("receitas", false)->clicked(); }},
      {"search", [](VideoFeedScreen& f) { f.searchButton().clicked(); }},
  };
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = feedRequests().size();
    // Page 1 of "Descobrir" is held; anything after gets the new selection's videos.
    backend.onSequence("GET", "/videos", {Reply::never(), Reply::json(200, records({"new-1", "new-2"}))});
    // "Seguindo" asks this route. The tag and search cases ask /videos again and take the second
    // reply of the sequence above.
    backend.on("GET", "/videos/following", Reply::json(200, records({"new-1", "new-2"})));
    ui::Navigator& navigator = shell->navigator();
    VideoFeedScreen& screen =
        open(VideoFeedScreen::Params{feedConfig("social", {"receitas"})}, [] { return std::make_unique<Gtk::Box>(); });
    ASSERT_TRUE(waitForFeedRequests(before + 1));
    // The case means something only while the old request is open; had it ended, there would be no
    // late reply to reject.
    ASSERT_TRUE(screen.isLoading());
    c.pick(screen);
    if (std::string(c.what) == "search") {
      // Home page, feed and search page make a depth of three.
      ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 3; }));
      // Popping with a value is how the search page returns its pick; the feed then searches for
      // the "titulo" in it.
      navigator.pop(nlohmann::json{{"titulo", "T"}, {"public_id", "x"}});
    }
    // The new selection's request leaves at once.
    ASSERT_TRUE(waitForFeedRequests(before + 2));
    // The new videos have to be in place before the held reply is let go, so that a feed accepting
    // it would replace or extend them.
    ASSERT_TRUE(test::pumpUntil([&] { return screen.videos().size() == 2; })) << logs.joined();
    // Three old records against two new ones, so a mix-up would show in the number of videos as
    // well as in their ids.
    backend.answerHeld(Reply::json(200, records({"old-1", "old-2", "old-3"})));
    backend.roundTrip();
    test::pumpPending();
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"new-1", "new-2"}));
    if (std::string(c.what) == "search") {
      EXPECT_EQ(feedRequests().back().queryValue("q"), "T");
      EXPECT_EQ(feedRequests().back().queryValue("page"), "1");
    }
    closeFeed();
  }
}

TEST_F(VideoFeedScreenTest, PagerKeepsThreeLivePlayersAndOneActivePageAndReachesATargetOnPageThree) {
  signIn();
  // The 25 videos come in pages of 10, 10 and 5, which puts the target "v23" on the third page.
  servePages("/videos", ids("v", 25));
  VideoFeedScreen::Params params;
  params.config = feedConfig("social");
  params.targetVideoId = "v23";
  params.startAtSeconds = 12;
  VideoFeedScreen& screen = open(std::move(params));
  waitIdle();
  // The target does not make the feed load further pages by itself. The loop moves to the
  // load-more page, at index 10 and then 20, and taps its button each time.
  for (int page = 2; page <= 3; ++page) {
    ASSERT_TRUE(screen.pager().jumpToPage(int(screen.videos().size())));
    screen.loadMorePage()->button().clicked();
    ASSERT_TRUE(waitForFeedRequests(size_t(page)));
    waitIdle();
  }
  // Nothing here moves the pager to the target: once page three brings "v23", the feed has to jump
  // there from where the load-more page stood.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.currentIndex() == 23; })) << logs.joined();
  EXPECT_EQ(countLogged("🚀 Jumping to page 23"), 1u);
  EXPECT_EQ(countLogged("📊 Found Index: 23"), 1u);
  ASSERT_NE(screen.itemAt(23), nullptr);
  EXPECT_TRUE(screen.itemAt(23)->isActive());
  EXPECT_EQ(activeItems(), 1);
  // The current video and one neighbour on each side may hold a player; any other page has to
  // release its own.
  EXPECT_LE(livePlayers(), 3u);

  // A dozen moves by keys: up, then down again.
  screen.pager().grab_focus();
  for (int i = 0; i < 12; ++i) {
    ui::pressKey(window, i < 8 ? GDK_KEY_Up : GDK_KEY_Page_Down);
    test::pumpPending();
    // Eight moves up go from 22 down to 15, then four moves down go from 16 to 19. For example, i
    // = 7 gives 22 - 7 = 15 and i = 8 gives 15 + 1 = 16.
    const int expected = i < 8 ? 22 - i : 15 + (i - 7);
    ASSERT_EQ(screen.currentIndex(), expected) << "move " << i;
    EXPECT_EQ(activeItems(), 1) << "move " << i;
    EXPECT_LE(livePlayers(), 3u) << "move " << i;
    // The cache must hold exactly the current video and its two neighbours, for example v14, v15
    // and v16 at index 15. The moves stay between 15 and 22, so both neighbours exist at each
    // step.
    auto cached = sl().get<services::VideoPreloadService>()->cachedVideoIds();
    EXPECT_EQ(std::set<std::string>(cached.begin(), cached.end()),
              (std::set<std::string>{"v" + std::to_string(expected - 1), "v" + std::to_string(expected),
                                     "v" + std::to_string(expected + 1)}));
  }
  closeFeed();
  EXPECT_EQ(livePlayers(), 0u);
  // The preload service lives in the locator and outlasts the screen, so the feed has to empty the
  // cache when it closes.
  EXPECT_TRUE(sl().get<services::VideoPreloadService>()->cachedVideoIds().empty());
}

// An open attention checkpoint or quiz is answered where it is: a drag over
// it or Page_Down from one of its controls leaves the feed where it is and
// prepares no other video. Once it closes, the same key moves on.
TEST_F(VideoFeedScreenTest, AnOpenCheckpointOrQuizHoldsTheFeed) {
  test::installCatalogueSampleData(backend);
  PoaProvider::Environment poaEnvironment;
  poaEnvironment.clock = &clock;
  // A fixed value puts the checkpoints at the same positions in every run, so that playing 30 of
  // the 60 seconds reliably opens one.
  poaEnvironment.random = [] { return 0.5; };
  attention = std::make_shared<PoaProvider>(*sl().get<services::PoaService>(), std::move(poaEnvironment));
  signIn(kB2bUser);
  Json first = record("demo-acme-2");
  first["requiresPoa"] = true;
  first["hasQuiz"] = true;
  Json list = Json::array({first, record("v1"), record("v2"), record("v3")});
  backend.on("GET", "/videos", Reply::json(200, list));
  backend.on("GET", "/api/b2b/quiz/demo-acme-2",
             Reply::json(200, {{"questions", {{{"text", "Pergunta"}, {"options", {"A", "B"}}, {"correctIndex", 1}}}}}));
  VideoFeedScreen& screen = open(feedConfig("b2b", {}, true));
  waitIdle();
  VideoPlayerItem* page = screen.itemAt(0);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return page->isInitialized(); }));
  auto fake = std::dynamic_pointer_cast<media::FakeMediaPlayer>(page->player());
  ASSERT_NE(fake, nullptr);
  // The test reports a duration and then waits for the checkpoints before it plays, so the
  // position cannot pass one that is not planned yet.
  fake->emitDuration(60s);
  ASSERT_TRUE(test::pumpUntil([&] { return !attention->checkpoints().empty(); }));
  fake->emitPlaying(true);
  // Clock and position advance together, one second at a time, as in ordinary playback.
  for (auto at = 1s; at <= 30s; at += 1s) {
    clock.advance(1s);
    fake->emitPosition(at);
  }
  test::pumpPending();
  ASSERT_NE(page->attentionPopup(), nullptr);

  // The factory's list also keeps players that were released again, so even a neighbour prepared
  // only briefly would raise this number.
  const size_t playersBefore = players->created().size();
  auto tryToLeave = [&](Gtk::Widget& over, Gtk::Widget& focus, const char* what) {
    SCOPED_TRACE(what);
    const int height = over.get_allocated_height();
    // An upward drag through the middle, from 80 % of the height by 60 % of it: on a widget 500
    // pixels high it goes from y = 400 to y = 100. On the bare pager such a drag would be a page
    // turn.
    ui::dragAcross(over, over.get_allocated_width() / 2.0, height * 0.8, 0, -height * 0.6);
    test::pumpPending();
    EXPECT_EQ(screen.currentIndex(), 0) << "a drag";
    // The key must start from a control inside the overlay, since it is the overlay that has to
    // keep it from the pager.
    focus.grab_focus();
    ui::pressKey(window, GDK_KEY_Page_Down);
    test::pumpPending();
    EXPECT_EQ(screen.currentIndex(), 0) << "Page_Down";
    EXPECT_EQ(players->created().size(), playersBefore) << "no further video is prepared";
    EXPECT_TRUE(page->isActive());
  };
  AttentionPopupWidget& popup = *page->attentionPopup();
  tryToLeave(popup, popup.presenceButton(), "checkpoint");

  popup.presenceButton().clicked();
  // The popup closes some time after the tap, and the quiz button is used only once it is gone.
  ASSERT_TRUE(test::pumpUntil([&] {
    test::pumpPending();
    return page->attentionPopup() == nullptr;
  }));
  page->quizButton().clicked();
  // The gate can be showing before its question has arrived, so the wait also asks for the first
  // option button, which is needed below for the focus.
  ASSERT_TRUE(test::pumpUntil([&] { return page->quizGate().showing() && page->quizGate().optionButton(0, 0); }));
  test::pumpPending();
  tryToLeave(page->quizGate(), *page->quizGate().optionButton(0, 0), "quiz");

  page->quizGate().backButton().clicked();
  test::pumpPending();
  // The overlay is closed and the focus is back on the pager. The same key now turns the page,
  // which shows that the overlay held the feed earlier, not that the key went nowhere.
  screen.pager().grab_focus();
  ui::pressKey(window, GDK_KEY_Page_Down);
  ASSERT_TRUE(test::pumpUntil([&] { return screen.currentIndex() == 1; }));
}

TEST_F(VideoFeedScreenTest, FixedListOpensOnItsTargetAndAsksNothingUntilAChip) {
  signIn();
  backend.on("GET", "/videos/following", Reply::json(200, records({"f"})));
  VideoFeedScreen::Params params;
  params.config = feedConfig("social");
  // Videos handed over at opening stand in for the first load: the feed shows these five and
  // offers no further page.
  for (const auto& id : ids("i", 5)) params.initialVideos.push_back(VideoModel::fromJson(record(id)));
  params.targetVideoId = "i3";
  VideoFeedScreen& screen = open(std::move(params));
  // There is no load to wait for. The round trip gives a request sent by mistake time to be
  // recorded before the list is checked for being empty.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(screen.currentIndex(), 3);
  EXPECT_EQ(screen.pager().currentPage(), 3);
  ASSERT_NE(screen.itemAt(3), nullptr);
  EXPECT_TRUE(screen.itemAt(3)->isActive());
  EXPECT_EQ(screen.pager().pageCount(), 5) << "no load-more page";
  EXPECT_TRUE(feedRequests().empty());

  // A chip leaves the fixed list behind, and the feed goes over to loading from the backend.
  screen.chipsBar().chipButton("Seguindo", true)->clicked();
  ASSERT_TRUE(waitForFeedRequests(1));
  EXPECT_EQ(feedRequests().back().path, "/videos/following");
}

TEST_F(VideoFeedScreenTest, ChipsFollowTheBusinessModelAndTagRules) {
  signIn(kB2bUser);
  servePages("/videos", ids("t", 3));
  servePages("/videos/following", ids("f", 3));
  VideoFeedScreen& screen = open(feedConfig("b2b", {"segurança", "vendas"}));
  waitIdle();
  // Lists the chips from left to right, with a star after each selected one.
  auto chipState = [&] {
    std::vector<std::string> out;
    for (const auto& chip : screen.chipsBar().chips()) out.push_back(chip.name + (chip.selected ? "*" : ""));
    return out;
  };
  // Feed chips come first and the tags follow in the order of the configuration.
  EXPECT_EQ(chipState(), (std::vector<std::string>{"Trilhas Oficiais*", "Dicas Rápidas", "Seguindo", "Atribuídos",
                                                   "segurança", "vendas"}));
  // The request totals run on through this test: 1 for opening, 2 for this chip, 3 for the tag and
  // 4 for the tag again.
  screen.chipsBar().chipButton("Seguindo", true)->clicked();
  ASSERT_TRUE(waitForFeedRequests(2));
  waitIdle();
  // A tag from "Seguindo" makes the discovery feed current first.
  screen.chipsBar().chipButton("vendas", false)->clicked();
  ASSERT_TRUE(waitForFeedRequests(3));
  waitIdle();
  EXPECT_EQ(screen.feedType(), "Trilhas Oficiais");
  EXPECT_EQ(feedRequests().back().path, "/videos");
  EXPECT_EQ(feedRequests().back().queryValue("tag"), "vendas");
  // Two stars: a tag narrows the current feed and does not replace it, so both chips stay
  // selected.
  EXPECT_EQ(chipState(), (std::vector<std::string>{"Trilhas Oficiais*", "Dicas Rápidas", "Seguindo", "Atribuídos",
                                                   "segurança", "vendas*"}));
  // The selected tag again reloads it.
  screen.chipsBar().chipButton("vendas", false)->clicked();
  ASSERT_TRUE(waitForFeedRequests(4));
  EXPECT_EQ(feedRequests().back().queryValue("tag"), "vendas");
  waitIdle();
  // The current feed again does nothing.
  screen.chipsBar().chipButton("Trilhas Oficiais", true)->clicked();
  backend.roundTrip();
  EXPECT_EQ(feedRequests().size(), 4u);
}

TEST_F(VideoFeedScreenTest, SignedOutFollowingShowsTheHintAndKeepsTheFeed) {
  servePages("/videos", ids("d", 2));
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  screen.chipsBar().chipButton("Seguindo", true)->clicked();
  // No request is expected, so there is none to wait for; the round trip lets a wrong one show up
  // in the count below.
  backend.roundTrip();
  EXPECT_EQ(screen.feedType(), "Descobrir");
  EXPECT_EQ(shownIds(), ids("d", 2));
  EXPECT_EQ(feedRequests().size(), 1u);
  EXPECT_EQ(shell->messenger().currentText(), "Faça login para ver quem você segue!");
}

TEST_F(VideoFeedScreenTest, EmptyPageDependsOnRoleAndFilters) {
  struct Case {
    std::optional<std::string> email;
    bool tagged;
    std::vector<std::string> texts;
  };
  // The signed-out case comes first because nothing signs out between cases; each later sign-in
  // takes the place of the one before.
  const std::vector<Case> cases = {
      {std::nullopt, false, {"Nenhum vídeo encontrado.", "Faça login para postar vídeos!"}},
      {"marcos@quorlen.demo", false, {"Nenhum vídeo encontrado.", "Postar Primeiro Vídeo"}},
      {"ana@quorlen.demo",
       true,
       {"Nenhum vídeo encontrado.", "Não há treinamentos disponíveis para você no momento.", "Limpar filtros"}},
  };
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  for (const Case& c : cases) {
    if (c.email) signIn(*c.email);
    VideoFeedScreen& screen = open(feedConfig("social"));
    waitIdle();
    if (c.tagged) {
      screen.filterByTag("x");
      waitIdle();
    }
    EXPECT_EQ(screen.bodyShown(), "empty");
    std::vector<std::string> texts;
    // A std::function because the lambda calls itself. It visits the widgets in child order, so
    // the comparison also checks the order of the texts.
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      // A button is a container too, with its label inside. Returning here keeps its text from
      // being collected twice.
      if (auto* button = dynamic_cast<Gtk::Button*>(&w)) {
        texts.push_back(button->get_label());
        return;
      }
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(label->get_text());
      if (auto* box = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : box->get_children()) collect(*child);
      }
    };
    collect(screen.emptyPage());
    EXPECT_EQ(texts, c.texts) << c.email.value_or("signed out");
    if (c.tagged) {
      // The last button is "Limpar filtros"; tapping it has to drop the tag as well as reload.
      buttonsIn(screen.emptyPage()).back()->clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return !screen.selectedTag(); }));
    }
    closeFeed();
  }
}

TEST_F(VideoFeedScreenTest, TopBarFollowsSessionRoleAndModel) {
  struct Case {
    std::optional<std::string> email;
    std::string model;
    bool learning, record, upload, tutor;
  };
  // The tutor button goes with any session, the learning and record buttons with the b2b case, and
  // the upload button with the one account that may post.
  const std::vector<Case> cases = {
      {std::nullopt, "social", false, false, false, false},
      {"ana@quorlen.demo", "social", false, false, false, true},
      {"marcos@quorlen.demo", "social", false, false, true, true},
      {"bruno@acme.demo", "b2b", true, true, false, true},
  };
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email.value_or("signed out"));
    if (c.email) signIn(*c.email);
    VideoFeedScreen& screen = open(feedConfig(c.model));
    waitIdle();
    EXPECT_TRUE(screen.searchButton().get_visible());
    EXPECT_EQ(screen.learningButton().get_visible(), c.learning);
    EXPECT_EQ(screen.recordButton().get_visible(), c.record);
    EXPECT_EQ(screen.uploadButton().get_visible(), c.upload);
    EXPECT_EQ(screen.tutorButton().get_visible(), c.tutor);
    EXPECT_TRUE(screen.bell().get_visible());
    EXPECT_TRUE(screen.offlineButton().get_visible());
    EXPECT_TRUE(screen.profileButton().get_visible());
    // The hidden buttons are checked too, as they need a name for assistive technology once they
    // appear. The cast gives the list a single element type, since the bell has a class of its
    // own.
    for (Gtk::Button* b : {&screen.searchButton(), &screen.learningButton(), &screen.recordButton(),
                           &screen.uploadButton(), static_cast<Gtk::Button*>(&screen.bell()), &screen.offlineButton(),
                           &screen.profileButton(), &screen.tutorButton()}) {
      EXPECT_FALSE(b->get_accessible()->get_name().empty());
    }
    closeFeed();
  }
}

TEST_F(VideoFeedScreenTest, SearchPickAppliesItsTitleAndBackChangesNothing) {
  signIn();
  servePages("/videos", ids("s", 2));
  ui::Navigator& navigator = shell->navigator();
  VideoFeedScreen& screen =
      open(VideoFeedScreen::Params{feedConfig("social")}, [] { return std::make_unique<Gtk::Box>(); });
  waitIdle();
  screen.searchButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 3; }));
  // Popped without a value, which is what going back does: no new request, the same videos and no
  // search set.
  navigator.pop();
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(feedRequests().size(), 1u);
  EXPECT_EQ(shownIds(), ids("s", 2));
  EXPECT_FALSE(screen.searchQuery());

  screen.searchButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 3; }));
  navigator.pop(nlohmann::json{{"titulo", "Pão"}, {"public_id", "p"}});
  ASSERT_TRUE(waitForFeedRequests(2));
  // The search uses the title of the picked video, not its id.
  EXPECT_EQ(feedRequests().back().queryValue("q"), "Pão");
  EXPECT_EQ(screen.searchQuery(), "Pão");
}

TEST_F(VideoFeedScreenTest, BellPollsEveryThirtySecondsAndWhenTheListCloses) {
  signIn();
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  struct Flags {
    bool direct, everyone, any;
    const char* icon;
    ui::Color color;
  };
  // A direct notice wins over one for everyone, as the first row shows with both set. "any" alone
  // leaves the plain icon and its colour, and shows in the dot only.
  const std::vector<Flags> table = {
      {true, true, true, FeedBell::kActiveIcon, ui::Color(0xFFF44336)},
      {false, true, false, FeedBell::kActiveIcon, ui::Color(0xFF4CAF50)},
      {false, false, true, FeedBell::kPlainIcon, ui::Color(0xFFFFFFFF)},
      {false, false, false, FeedBell::kPlainIcon, ui::Color(0xFFFFFFFF)},
  };
  // Shared with the handler, so that changing the value between polls changes the next reply
  // without registering the route again.
  auto current = std::make_shared<Json>(Json{{"direct", true}, {"everyone", true}, {"any", true}});
  backend.onHandler("GET", "/notifications/unread-status",
                    [current](const RecordedRequest&) { return Reply::json(200, *current); });
  ui::Navigator& navigator = shell->navigator();
  VideoFeedScreen& screen = open(feedConfig("social"));
  // The first poll comes with the opening, before the clock has moved. Round i below therefore
  // starts with i + 1 requests and ends with i + 2.
  ASSERT_TRUE(test::pumpUntil([&] { return statusRequests() == 1; }));
  for (size_t i = 0; i < table.size(); ++i) {
    const Flags& f = table[i];
    *current = Json{{"direct", f.direct}, {"everyone", f.everyone}, {"any", f.any}};
    // One millisecond short of the interval and then exactly on it, to pin the limit from both
    // sides.
    clock.advance(29999ms);
    backend.roundTrip();
    EXPECT_EQ(statusRequests(), i + 1) << "not before 30 seconds";
    clock.advance(1ms);
    ASSERT_TRUE(test::pumpUntil([&] { return statusRequests() == i + 2; }));
    // A request is counted before its reply has been handled, so the flags are awaited before the
    // icon, colour and dot are read.
    ASSERT_TRUE(test::pumpUntil([&] { return screen.hasAny() == f.any && screen.hasDirect() == f.direct; }));
    EXPECT_EQ(screen.bell().iconName(), f.icon) << i;
    EXPECT_EQ(screen.bell().color(), f.color) << i;
    EXPECT_EQ(screen.bell().dotShown(), f.any) << i;
  }
  const size_t polled = statusRequests();
  screen.bell().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 3; }));
  EXPECT_EQ(topName(), "NotificationsScreen");
  navigator.pop();
  // The clock has not moved since the last poll, so this request can come only from the closing of
  // the notifications page.
  ASSERT_TRUE(test::pumpUntil([&] { return statusRequests() == polled + 1; }));

  closeFeed();
  // Two whole intervals, enough for a timer that outlived the screen to give itself away.
  clock.advance(60s);
  backend.roundTrip();
  EXPECT_EQ(statusRequests(), polled + 1) << "none after closing";
}

TEST_F(VideoFeedScreenTest, SignedOutAtOpeningNeverPolls) {
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  signIn();  // a later sign-in starts no poll
  // Three intervals pass after the sign-in. Whether to poll is settled when the feed opens, so a
  // new session alone must not start it.
  clock.advance(90s);
  backend.roundTrip();
  EXPECT_EQ(statusRequests(), 0u);
  EXPECT_FALSE(screen.polling());
  EXPECT_EQ(screen.bell().color(), ui::Color(0xFFFFFFFF));
  EXPECT_EQ(screen.bell().iconName(), FeedBell::kPlainIcon);
}

TEST_F(VideoFeedScreenTest, SignedOutBellTapShowsTheHintThenTheLogin) {
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  ui::Navigator& navigator = shell->navigator();
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  screen.bell().clicked();
  // Home page, feed and login page. The hint is read after the login page is up, so it has to
  // survive the change of page.
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 3; }));
  EXPECT_EQ(topName(), "LoginScreen");
  EXPECT_EQ(shell->messenger().currentText(), "Faça login para ver suas notificações!");
}

TEST_F(VideoFeedScreenTest, TrainingBannerTellsWhetherProgressIsSaved) {
  servePages("/videos", ids("b", 2));
  // Signed out comes first, since the session stays. The feed is opened anew for each round, so
  // each banner is read from a screen built under that session.
  for (bool signedInNow : {false, true}) {
    if (signedInNow) signIn();
    VideoFeedScreen& screen = open(feedConfig("social", {}, true));
    waitIdle();
    EXPECT_TRUE(screen.trainingBanner().get_reveal_child());
    EXPECT_EQ(screen.trainingBannerText().get_text(), signedInNow
                                                          ? "Modo Treinamento: Seu progresso está sendo validado."
                                                          : "Modo Treinamento: Faça login para salvar seu progresso.");
    closeFeed();
  }
}

// A page's like and comment land in the feed's list, so the page built again
// after paging away and back shows them.
TEST_F(VideoFeedScreenTest, LikeAndCommentOutliveThePageThatMadeThem) {
  signIn();
  // Six videos let the pager move to index 4, far enough from index 0 for the first page to be
  // dropped.
  servePages("/videos", ids("s", 6));
  // The reply carries the total of 8 likes, and that number has to be shown, not the old count
  // plus one. The comment reply has no total, so the feed adds one itself.
  backend.on("POST", "/likes", Reply::json(200, {{"likes", 8}, {"isLiked", true}}));
  backend.on("POST", "/comments", Reply::json(201, {{"_id", "c1"}, {"text", "Boa!"}}));
  VideoFeedScreen& screen = open(feedConfig("social"));
  waitIdle();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.itemAt(0) && screen.itemAt(0)->isInitialized(); })) << logs.joined();
  // This reference ends with its page. Values needed after paging away are copied first, and the
  // rebuilt page is asked for its own actions.
  VideoSocialActions& social = screen.itemAt(0)->social();
  const std::int64_t commentsBefore = social.commentsCount();
  social.darLike();
  // The wait looks at the feed's list and not at the page's actions, because the rebuilt page gets
  // its numbers from that list.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.videos()[0].likes() == 8; })) << logs.joined();
  EXPECT_TRUE(screen.videos()[0].isLiked());
  social.setCommentText("Boa!");
  social.sendComment();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.videos()[0].commentsCount() == commentsBefore + 1; }))
      << logs.joined();

  ASSERT_TRUE(screen.pager().jumpToPage(4));
  // Without this wait the old page could still be there on the way back, and the checks below
  // would read its own state instead of a rebuilt one.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.itemAt(0) == nullptr; })) << "the first page is let go";
  ASSERT_TRUE(screen.pager().jumpToPage(0));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.itemAt(0) && screen.itemAt(0)->isInitialized(); }));
  VideoSocialActions& rebuilt = screen.itemAt(0)->social();
  EXPECT_EQ(rebuilt.likes(), 8);
  EXPECT_TRUE(rebuilt.isLiked());
  EXPECT_EQ(rebuilt.commentsCount(), commentsBefore + 1);
  // The like belongs to the first video alone; the rest of the list is copied and checked for a
  // change that landed on the wrong one.
  for (const VideoModel& other : std::vector<VideoModel>(screen.videos().begin() + 1, screen.videos().end())) {
    EXPECT_FALSE(other.isLiked()) << other.id();
  }
}

TEST_F(VideoFeedScreenTest, ProfileFeedButtonOpensTheFirstVideoOfTheFeed) {
  signIn();
  Json first = {{"public_id", "first"}, {"url", "https://media.example.test/first.mp4"}, {"titulo", "Primeiro"}};
  Json second = {{"public_id", "second"}, {"url", "https://media.example.test/second.mp4"}};
  backend.on("GET", "/videos", Reply::json(200, Json::array({first, second})));
  ui::Navigator& navigator = shell->navigator();
  // The feed is reached through the profile here and not through open(), so the screen gets its
  // environment from the application's own path.
  navigator.push(std::make_unique<ProfileScreen>(feedConfig("b2b")));
  auto* profile = dynamic_cast<ProfileScreen*>(&navigator.top()->page());
  ASSERT_NE(profile, nullptr);
  // The header and its feed button appear only after the profile has loaded its data.
  ASSERT_TRUE(test::pumpUntil([&] { return profile->headerInfo() && profile->headerInfo()->hasFeed(); }));
  Gtk::Button& feedButton = profile->headerInfo()->feedButton();
  EXPECT_EQ(feedButton.get_accessible()->get_name(), "Feed");
  feedButton.clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<VideoFeedScreen*>(&navigator.top()->page()) != nullptr; }));
  EXPECT_EQ(navigator.depth(), 2u) << "the feed replaces the profile";
  // Set by hand so that the destructor closes this feed as well. The cast needs no check, as the
  // wait above has just confirmed the type.
  feed = static_cast<VideoFeedScreen*>(&navigator.top()->page());
  ASSERT_TRUE(test::pumpUntil([&] { return feed->itemAt(0) && feed->itemAt(0)->isInitialized(); })) << logs.joined();
  EXPECT_EQ(feed->feedType(), "Trilhas Oficiais");
  EXPECT_EQ(feed->itemAt(0)->video().id(), "first");
  EXPECT_TRUE(feed->itemAt(0)->isActive());
  // The second page is already built beside the first, but it must stay inactive, or two videos
  // would play at once.
  EXPECT_FALSE(feed->itemAt(1)->isActive());
  EXPECT_FALSE(feed->itemAt(0)->showIntro());
  ASSERT_NE(feed->itemAt(0)->player(), nullptr);
  // Being active is not enough: the player itself has to run without a further tap.
  EXPECT_TRUE(feed->itemAt(0)->player()->playing());
}

}  // namespace
}  // namespace quorlen::app
