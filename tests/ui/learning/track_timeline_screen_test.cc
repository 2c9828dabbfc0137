#include "app/learning/track_timeline_screen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/overlay.h>
#include <nlohmann/json.hpp>

#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/track_module_row.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_timeline_header.h"
#include "app/learning/track_timeline_title_bar.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

Json timelineModule(const std::string& id, bool done, bool locked, bool quiz = false) {
  return {{"videoId",
           {{"public_id", id},
            {"url", "https://media.example.test/videos/" + id + ".mp4"},
            {"titulo", "Aula " + id},
            {"hasQuiz", quiz}}},
          {"order", 0},
          {"isCompleted", done},
          {"isLocked", locked}};
}

struct TrackShape {
  std::string id = "t9";
  std::string title = "Segurança <b>no</b> trabalho";
  Json modules = Json::array();
  // None: not joined.
  std::optional<double> rate;
  bool fullyCompleted = false;
  bool signoff = false;
};

Json timelineTrack(const TrackShape& shape) {
  Json track = {{"_id", shape.id},
                {"title", shape.title},
                {"description", "Normas & práticas"},
                {"rewardCoinsBonus", 150},
                {"requiresManagerSignoff", shape.signoff},
                {"videos", shape.modules}};
  if (shape.rate) track["progress"] = {{"progressRate", *shape.rate}, {"isFullyCompleted", shape.fullyCompleted}};
  return track;
}

Json modulesCalled(int count) {
  Json modules = Json::array();
  for (int i = 0; i < count; ++i) modules.push_back(timelineModule("m" + std::to_string(i), false, false));
  return modules;
}

// The timeline page over the real track state holder, in the window of the
// player tests (fake players for the feed it opens), signed in as the Acme
// learner. The backend answers the track routes as each test scripts them.
class TrackTimelineScreenTest : public PlayerItemTest {
 protected:
  TrackProvider& tracks() { return scope->get<TrackProvider>(); }
  ui::Navigator& navigator() { return shell->navigator(); }
  ui::Messenger& messenger() { return shell->messenger(); }

  void answerTrack(const TrackShape& shape) {
    backend.on("GET", "/api/tracks/" + shape.id, Reply::json(200, timelineTrack(shape)));
  }

  TrackTimelineScreen& open(const std::string& id = "t9") {
    auto page = std::make_unique<TrackTimelineScreen>(id);
    TrackTimelineScreen& screen = *page;
    ui::RouteSettings settings;
    settings.name = "TrackTimelineScreen";
    navigator().push(std::move(page), std::move(settings));
    test::pumpPending();
    return screen;
  }

  // Waits until the page has drawn what the holder ended with.
  void settle(TrackTimelineScreen& screen) {
    ASSERT_TRUE(test::pumpUntil([&] { return !tracks().isLoading() && !screen.body().rebuildPending(); }))
        << logs.joined();
  }

  TrackTimelineScreen& openShown(const TrackShape& shape) {
    answerTrack(shape);
    TrackTimelineScreen& screen = open(shape.id);
    EXPECT_TRUE(test::pumpUntil([&] { return screen.header() && !screen.body().rebuildPending(); })) << logs.joined();
    return screen;
  }

  size_t requestsTo(const std::string& method, const std::string& path) const {
    size_t count = 0;
    for (const auto& r : backend.requests()) count += r.method == method && r.path == path;
    return count;
  }

  std::vector<std::string> trackPathsSince(size_t from) const {
    std::vector<std::string> paths;
    const auto all = backend.requests();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].path.rfind("/api/tracks", 0) == 0) paths.push_back(all[i].method + " " + all[i].path);
    return paths;
  }
};

// Another track in the holder never shows under this page's title: the
// spinner stays until the asked-for track arrives.
TEST_F(TrackTimelineScreenTest, AnotherCurrentTrackShowsTheSpinnerUntilTheAskedOneArrives) {
  signIn(kB2bUser);
  TrackShape first;
  first.id = "t1";
  first.title = "Primeira";
  answerTrack(first);
  test::await(tracks().fetchTrackDetails("t1"));
  ASSERT_TRUE(tracks().currentTrack().has_value());

  backend.on("GET", "/api/tracks/t9", Reply::never());
  const size_t before = backend.requestCount();
  auto page = std::make_unique<TrackTimelineScreen>("t9");
  TrackTimelineScreen& screen = *page;
  navigator().push(std::move(page));
  // Before its read goes out (after the first frame) the page shows the
  // spinner, not a failure.
  screen.body().ensureBuilt();
  EXPECT_TRUE(screen.showsSpinner());
  EXPECT_EQ(screen.failureLabel(), nullptr);
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  ASSERT_TRUE(test::pumpUntil([&] { return !screen.body().rebuildPending() && tracks().isLoading(); }));
  EXPECT_TRUE(screen.showsSpinner());
  EXPECT_EQ(screen.header(), nullptr);
  // The way back is there while it loads.
  ASSERT_NE(screen.titleBar(), nullptr);
  EXPECT_EQ(screen.titleBar()->titleLabel(), nullptr);
  EXPECT_EQ(screen.failureLabel(), nullptr);

  TrackShape nine;
  nine.rate = 0.95;
  nine.signoff = true;
  nine.modules = modulesCalled(2);
  backend.answerHeld(Reply::json(200, timelineTrack(nine)));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header() != nullptr; })) << logs.joined();
  EXPECT_FALSE(screen.showsSpinner());
  ASSERT_NE(screen.titleBar()->titleLabel(), nullptr);
  // Server text as it is, never markup.
  EXPECT_EQ(screen.titleBar()->titleLabel()->get_text(), "Segurança <b>no</b> trabalho");
  EXPECT_EQ(screen.header()->description().get_text(), "Normas & práticas");
  EXPECT_EQ(screen.header()->reward().get_text(), "Prêmio: 150 moedas");
  ASSERT_NE(screen.header()->notice(), nullptr);
  EXPECT_EQ(screen.header()->notice()->get_text(),
            "Teoria concluída! Aguardando avaliação prática presencial com seu líder.");
  ASSERT_NE(screen.sectionTitle(), nullptr);
  EXPECT_EQ(screen.sectionTitle()->get_text(), "Módulos da Trilha");
  EXPECT_EQ(screen.rows().size(), 2u);
}

// A failed read shows the holder's text (or the page's own when there is
// none), with only the back arrow, which closes the page.
TEST_F(TrackTimelineScreenTest, AFailedReadShowsItsTextAndTheBackArrow) {
  signIn(kB2bUser);
  const struct {
    Reply reply;
    std::string text;  // the whole text, or its start when `prefix`
    bool prefix;
  } cases[] = {
      {Reply::json(404, Json{{"error", "Not found"}}), "Falha ao obter detalhes da trilha.", false},
      {Reply::json(200, Json{{"_id", "t9"}, {"title", "x"}, {"rewardCoinsBonus", 2.5}}),
       "Erro ao carregar trilha: ", true},
      // A backend that never answers: the read's deadline ends it, as a
      // refused connection would.
      {Reply::never(), "Falha ao obter detalhes da trilha.", false},
  };
  async::FakeClock requestClock;
  http::Client::setDefaultClock(&requestClock);
  struct Restore {
    ~Restore() { http::Client::setDefaultClock(nullptr); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    backend.on("GET", "/api/tracks/t9", c.reply);
    const size_t depth = navigator().depth();
    const size_t sent = backend.requestCount();
    TrackTimelineScreen& screen = open("t9");
    if (c.reply.neverAnswer) {
      ASSERT_TRUE(backend.waitForRequests(sent + 1));
      requestClock.advance(http::Request::kDefaultTimeout);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return screen.failureLabel() != nullptr; })) << logs.joined();
    settle(screen);
    ASSERT_NE(screen.failureLabel(), nullptr);
    const std::string shown = screen.failureLabel()->get_text();
    if (c.prefix) {
      EXPECT_EQ(shown.rfind(c.text, 0), 0u) << shown;
      EXPECT_GT(shown.size(), c.text.size());
    } else {
      EXPECT_EQ(shown, c.text);
    }
    EXPECT_EQ(screen.header(), nullptr);
    ASSERT_NE(screen.titleBar(), nullptr);
    EXPECT_EQ(screen.titleBar()->titleLabel(), nullptr);
    EXPECT_EQ(screen.titleBar()->backButton().get_accessible()->get_name(), "Voltar");
    screen.titleBar()->backButton().clicked();
    test::pumpPending();
    EXPECT_EQ(navigator().depth(), depth);
  }
}

// The header's parts by progress: the notice only at exactly 0.95 on a track
// that needs a sign-off; the percentage cut, not rounded.
TEST_F(TrackTimelineScreenTest, HeaderShowsProgressOrTheJoinButton) {
  const struct {
    std::optional<double> rate;
    bool completed;
    bool signoff;
    const char* percent;  // none: the join button instead
    bool notice;
  } cases[] = {
      {0.95, false, true, "95%", true},
      {0.96, false, true, "96%", false},
      {1.0, true, true, "100%", false},
      {0.95, false, false, "95%", false},
      {0.949, false, true, "94%", false},
      {0.0, false, false, "0%", false},
      {0.999, false, false, "99%", false},
      {0.29, false, false, "29%", false},
      {std::nullopt, false, true, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate ? std::to_string(*c.rate) : std::string("not joined"));
    TrackShape shape;
    shape.rate = c.rate;
    shape.fullyCompleted = c.completed;
    shape.signoff = c.signoff;
    int joins = 0;
    TrackTimelineHeader header(TrackModel::fromJson(timelineTrack(shape)), "Participar da Trilha", [&] { ++joins; });
    EXPECT_EQ(header.notice() != nullptr, c.notice);
    EXPECT_EQ(header.completedBadge() != nullptr, c.completed);
    if (c.percent) {
      ASSERT_NE(header.percentLabel(), nullptr);
      EXPECT_EQ(header.percentLabel()->get_text(), c.percent);
      ASSERT_NE(header.progressBar(), nullptr);
      EXPECT_DOUBLE_EQ(header.progressBar()->get_fraction(), *c.rate);
      EXPECT_EQ(header.joinButton(), nullptr);
    } else {
      EXPECT_EQ(header.percentLabel(), nullptr);
      EXPECT_EQ(header.progressBar(), nullptr);
      ASSERT_NE(header.joinButton(), nullptr);
      EXPECT_EQ(header.joinButton()->get_accessible()->get_name(), "Participar da Trilha");
      header.joinButton()->clicked();
      header.joinButton()->clicked();
      EXPECT_EQ(joins, 2) << "the button stays enabled";
    }
  }
}

// Each module's marks follow its flags; done wins the dot over locked, but a
// locked module keeps its lock, its faded card and its refusal.
TEST_F(TrackTimelineScreenTest, ModuleRowsShowTheirState) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.rate = 0.5;
  shape.modules = Json::array({timelineModule("a", true, false), timelineModule("b", false, false, true),
                               timelineModule("c", false, true), timelineModule("d", true, true),
                               timelineModule("e", false, false)});
  TrackTimelineScreen& screen = openShown(shape);
  const struct {
    TrackModuleRow::Dot dot;
    const char* number;  // in the dot
    bool locked;
    bool quiz;
  } expected[] = {
      {TrackModuleRow::Dot::Done, nullptr, false, false},  {TrackModuleRow::Dot::Playable, "2", false, true},
      {TrackModuleRow::Dot::Locked, nullptr, true, false}, {TrackModuleRow::Dot::Done, nullptr, true, false},
      {TrackModuleRow::Dot::Playable, "5", false, false},
  };
  ASSERT_EQ(screen.rows().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    TrackModuleRow& row = *screen.rows()[i];
    const auto& e = expected[i];
    EXPECT_EQ(row.dot(), e.dot);
    EXPECT_EQ(row.dotNumber() ? row.dotNumber()->get_text() : "", e.number ? e.number : "");
    EXPECT_EQ(row.locked(), e.locked);
    EXPECT_EQ(row.lockCover() != nullptr, e.locked);
    EXPECT_EQ(row.playBadge() != nullptr, !e.locked);
    EXPECT_DOUBLE_EQ(row.card().get_opacity(), e.locked ? 0.4 : 1.0);
    EXPECT_EQ(row.quizTag() != nullptr, e.quiz);
    EXPECT_EQ(row.sequence().get_text(), "Seq #" + std::to_string(i + 1));
    EXPECT_EQ(row.connector() != nullptr, i + 1 < std::size(expected)) << "no line below the last module";
    EXPECT_EQ(row.title().get_text(), "Aula " + std::string(1, char('a' + i)));
    EXPECT_EQ(row.card().get_accessible()->get_name(), row.title().get_text());
    ASSERT_NE(row.thumbnail(), nullptr);
    // A video address is never fetched as a picture.
    EXPECT_TRUE(row.thumbnail()->showsPlaceholder());
  }
}

// The dots stand in one column and the cards in another, whatever each
// module's title, marks and state: the timeline reads as one line.
TEST_F(TrackTimelineScreenTest, DotsAndCardsLineUpInTwoColumns) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.rate = 0.5;
  shape.modules = Json::array({timelineModule("a", true, false), timelineModule("b", false, false, true),
                               timelineModule("c", false, true), timelineModule("d", false, false)});
  shape.modules[1]["videoId"]["titulo"] = "Técnicas de vendas consultivas para equipes de campo";
  shape.modules[3]["videoId"]["titulo"] = "Um";
  TrackTimelineScreen& screen = openShown(shape);
  ASSERT_EQ(screen.rows().size(), 4u);
  TrackModuleRow& first = *screen.rows()[0];
  ASSERT_TRUE(test::pumpUntil([&] { return first.card().get_allocated_width() > 1; }));
  struct Place {
    int dotColumn, cardX, cardWidth, thumbnailX;
  };
  auto placeOf = [&](TrackModuleRow& row) {
    Place place{};
    int y = 0;
    Gtk::Widget& dots = *row.get_children().front();
    dots.translate_coordinates(screen, dots.get_allocated_width() / 2, 0, place.dotColumn, y);
    row.card().translate_coordinates(screen, 0, 0, place.cardX, y);
    place.cardWidth = row.card().get_allocated_width();
    row.thumbnail()->translate_coordinates(row.card(), 0, 0, place.thumbnailX, y);
    return place;
  };
  const Place expected = placeOf(first);
  // The dot column is the dot's width, the card takes the rest.
  EXPECT_LT(first.get_children().front()->get_allocated_width(), 40);
  EXPECT_GT(expected.cardWidth, screen.get_allocated_width() / 2);
  EXPECT_LT(expected.thumbnailX, 40) << "the picture starts at the card's left";
  for (std::size_t i = 1; i < screen.rows().size(); ++i) {
    SCOPED_TRACE(i);
    const Place place = placeOf(*screen.rows()[i]);
    EXPECT_EQ(place.dotColumn, expected.dotColumn);
    EXPECT_EQ(place.cardX, expected.cardX);
    EXPECT_EQ(place.cardWidth, expected.cardWidth);
    EXPECT_EQ(place.thumbnailX, expected.thumbnailX);
  }
}

// Without modules: the header and the section title only. A long track makes
// its rows in batches as the list scrolls towards the end.
TEST_F(TrackTimelineScreenTest, RowsAreMadeAsTheListScrolls) {
  signIn(kB2bUser);
  TrackShape empty;
  empty.id = "t0";
  TrackTimelineScreen& none = openShown(empty);
  EXPECT_NE(none.sectionTitle(), nullptr);
  EXPECT_TRUE(none.rows().empty());
  navigator().pop();
  test::pumpPending();

  TrackShape shape;
  shape.modules = modulesCalled(45);
  TrackTimelineScreen& screen = openShown(shape);
  ASSERT_LT(screen.rows().size(), 45u);
  ASSERT_TRUE(test::pumpUntil([&] {
    auto adjustment = screen.scroller()->get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    return screen.rows().size() == 45u;
  })) << screen.rows().size();
  for (std::size_t i = 0; i < screen.rows().size(); ++i) EXPECT_EQ(screen.rows()[i]->index(), i);
  EXPECT_EQ(screen.rows().back()->connector(), nullptr);
}

// The title bar is at its full height at the top, shrinks with the scroll
// and stays pinned at the height of a plain bar.
TEST_F(TrackTimelineScreenTest, TitleBarCollapsesAndStaysPinned) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.modules = modulesCalled(12);
  TrackTimelineScreen& screen = openShown(shape);
  ASSERT_NE(screen.titleBar(), nullptr);
  auto adjustment = screen.scroller()->get_vadjustment();
  ASSERT_TRUE(test::pumpUntil([&] { return adjustment->get_upper() - adjustment->get_page_size() > 400; }));
  const struct {
    double offset;
    int height;
  } cases[] = {{0, 120}, {30, 90}, {64, 56}, {400, 56}, {10, 110}};
  for (const auto& c : cases) {
    adjustment->set_value(c.offset);
    EXPECT_EQ(screen.titleBar()->barHeight(), c.height) << c.offset;
  }
  // At the top the header card follows the title's row, with no empty band
  // above either; the title is inside the window's top row.
  adjustment->set_value(0);
  test::pumpPending();
  int x = 0, titleTop = 0, headerTop = 0;
  Gtk::Label& title = *screen.titleBar()->titleLabel();
  ASSERT_TRUE(title.translate_coordinates(screen, 0, 0, x, titleTop));
  ASSERT_TRUE(screen.header()->translate_coordinates(screen, 0, 0, x, headerTop));
  EXPECT_LT(titleTop, 24);
  EXPECT_GE(headerTop, titleTop + title.get_allocated_height());
  EXPECT_LE(headerTop, TrackTimelineTitleBar::kCollapsedHeight + 8);
  // A wheel over the bar scrolls the list under it.
  adjustment->set_value(0);
  GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
  wheel->scroll.window = GDK_WINDOW(g_object_ref(screen.titleBar()->get_window()->gobj()));
  wheel->scroll.send_event = TRUE;
  wheel->scroll.time = GDK_CURRENT_TIME;
  wheel->scroll.x = 10;
  wheel->scroll.y = 10;
  wheel->scroll.direction = GDK_SCROLL_DOWN;
  gdk_event_set_device(wheel, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(wheel);
  gdk_event_free(wheel);
  ASSERT_TRUE(test::pumpUntil([&] { return adjustment->get_value() > 0; }));
  EXPECT_LT(screen.titleBar()->barHeight(), 120);
  EXPECT_EQ(screen.titleBar()->titleLabel()->get_ellipsize(), Pango::ELLIPSIZE_END);
  EXPECT_EQ(screen.titleBar()->titleLabel()->get_lines(), 1);
  // The full-height bar is transparent over the header: the pointer passes
  // through it to the list (its arrow keeps its own input window).
  auto* overlay = dynamic_cast<Gtk::Overlay*>(screen.titleBar()->get_parent());
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->get_overlay_pass_through(*screen.titleBar()));
}

// A locked module refuses with its message (localized) and opens nothing.
TEST_F(TrackTimelineScreenTest, LockedModuleShowsItsMessageAndPushesNothing) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.rate = 0.25;
  shape.modules = Json::array({timelineModule("a", false, true), timelineModule("b", true, true)});
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {
      {nullptr, "Você precisa concluir o vídeo anterior nesta trilha primeiro."},
      {"en", "You must complete the previous video in this track first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale ? c.locale : "none");
    std::unique_ptr<LocalizationScope> language;
    if (c.locale) language = std::make_unique<LocalizationScope>(*shell, Locale(c.locale));
    TrackTimelineScreen& screen = openShown(shape);
    const size_t depth = navigator().depth();
    for (TrackModuleRow* row : screen.rows()) {
      row->card().clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return messenger().isShowing(); }));
      EXPECT_EQ(messenger().currentText(), c.text);
      EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
      messenger().clearSnackBars();
    }
    backend.roundTrip();
    test::pumpPending();
    EXPECT_EQ(navigator().depth(), depth);
    navigator().pop();
    test::pumpPending();
  }
}

// A playable module opens the feed on itself with every module in track
// order; closing the feed reads the track again, and the page keeps showing
// the track meanwhile.
TEST_F(TrackTimelineScreenTest, PlayableModuleOpensTheFeedAndTheTrackReloadsOnReturn) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.rate = 0.25;
  shape.modules = Json::array({timelineModule("a", true, false), timelineModule("b", false, true),
                               timelineModule("c", false, false), timelineModule("d", false, false)});
  TrackTimelineScreen& screen = openShown(shape);
  const size_t depth = navigator().depth();
  screen.rows()[2]->card().clicked();
  VideoFeedScreen* feed = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] { return (feed = dynamic_cast<VideoFeedScreen*>(&navigator().top()->page())); }));
  EXPECT_EQ(navigator().depth(), depth + 1);
  EXPECT_EQ(navigator().top()->name(), "VideoFeedScreen");
  std::vector<std::string> ids;
  for (const VideoModel& video : feed->videos()) ids.push_back(video.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(feed->feedType(), "Trilhas Oficiais");
  ASSERT_TRUE(test::pumpUntil([&] { return feed->currentIndex() == 2; })) << feed->currentIndex();

  // The page keeps the track while the read after the feed runs.
  const size_t reads = requestsTo("GET", "/api/tracks/t9");
  backend.on("GET", "/api/tracks/t9", Reply::never());
  navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/api/tracks/t9") == reads + 1; }));
  ASSERT_TRUE(test::pumpUntil([&] { return tracks().isLoading() && !screen.body().rebuildPending(); }));
  EXPECT_FALSE(screen.showsSpinner());
  ASSERT_NE(screen.header(), nullptr);
  shape.modules[1]["isLocked"] = false;
  shape.modules[0]["isCompleted"] = true;
  backend.answerHeld(Reply::json(200, timelineTrack(shape)));
  ASSERT_TRUE(test::pumpUntil([&] { return !screen.rows().empty() && !screen.rows()[1]->locked(); }));
  EXPECT_EQ(requestsTo("GET", "/api/tracks/t9"), reads + 1);
}

// Outside b2b tenants the feed opens on the discovery feed's name.
TEST_F(TrackTimelineScreenTest, OtherTenantsOpenTheFeedAsDiscovery) {
  signIn(kB2bUser);
  auto auth = sl().get<services::AuthService>();
  auth->configNotifier().setValue(AppConfig::fromMap({{"app_name", "Quorlen"}, {"model", "social"}}));
  TrackShape shape;
  shape.modules = Json::array({timelineModule("a", false, false)});
  TrackTimelineScreen& screen = openShown(shape);
  screen.rows()[0]->card().clicked();
  VideoFeedScreen* feed = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] { return (feed = dynamic_cast<VideoFeedScreen*>(&navigator().top()->page())); }));
  EXPECT_EQ(feed->feedType(), "Descobrir");
}

// Joining: the holder sends the join and reloads the learner's tracks and
// this track; a success says so in green. A refusal shows nothing and the
// button stays.
TEST_F(TrackTimelineScreenTest, JoinShowsItsSuccessAndAFailureShowsNothing) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.modules = Json::array({timelineModule("a", false, false)});
  TrackTimelineScreen& screen = openShown(shape);
  ASSERT_NE(screen.header()->joinButton(), nullptr);

  backend.on("POST", "/api/tracks/t9/join", Reply::json(500, Json{{"error", "boom"}}));
  size_t from = backend.requestCount();
  // A second click while the join runs sends nothing more.
  screen.header()->joinButton()->clicked();
  screen.header()->joinButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/api/tracks/t9/join") == 1; }));
  settle(screen);
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(messenger().isShowing());
  ASSERT_NE(screen.header(), nullptr);
  EXPECT_NE(screen.header()->joinButton(), nullptr);
  EXPECT_EQ(trackPathsSince(from), (std::vector<std::string>{"POST /api/tracks/t9/join"}));

  backend.on("POST", "/api/tracks/t9/join", Reply::json(201, Json{{"_id", "p1"}, {"progressRate", 0.0}}));
  backend.on("GET", "/api/tracks/my-tracks", Reply::json(200, Json::array()));
  TrackShape joined = shape;
  joined.rate = 0.0;
  answerTrack(joined);
  from = backend.requestCount();
  screen.header()->joinButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return messenger().isShowing(); })) << logs.joined();
  EXPECT_EQ(messenger().currentText(), "Inscrito na trilha com sucesso!");
  EXPECT_EQ(messenger().currentBackground(), ui::colors::green);
  EXPECT_EQ(trackPathsSince(from),
            (std::vector<std::string>{"POST /api/tracks/t9/join", "GET /api/tracks/my-tracks", "GET /api/tracks/t9"}));
  settle(screen);
  ASSERT_NE(screen.header(), nullptr);
  EXPECT_EQ(screen.header()->joinButton(), nullptr);
  ASSERT_NE(screen.header()->percentLabel(), nullptr);
  EXPECT_EQ(screen.header()->percentLabel()->get_text(), "0%");
}

// A join that ends after the page closed shows nothing; the holder still
// finishes its reloads.
TEST_F(TrackTimelineScreenTest, ClosingThePageDuringAJoinShowsNothing) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.modules = Json::array({timelineModule("a", false, false)});
  TrackTimelineScreen& screen = openShown(shape);
  backend.on("POST", "/api/tracks/t9/join", Reply::never());
  backend.on("GET", "/api/tracks/my-tracks", Reply::json(200, Json::array()));
  const size_t before = backend.requestCount();
  screen.header()->joinButton()->clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  navigator().pop();
  test::pumpPending();
  backend.answerHeld(Reply::json(201, Json{{"_id", "p1"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/api/tracks/my-tracks") == 1 && !tracks().isLoading(); }))
      << logs.joined();
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(messenger().isShowing());
}

// The demo's tracks as the backend serves them: the one awaiting its sign-off
// shows the notice; the one in progress mixes done, locked and playable
// modules.
TEST_F(TrackTimelineScreenTest, DemoTracksShowAsServed) {
  test::installTrackSampleData(backend);
  signIn(kB2bUser);
  TrackTimelineScreen& waiting = open("track-seguranca");
  ASSERT_TRUE(test::pumpUntil([&] { return waiting.header() && !waiting.body().rebuildPending(); })) << logs.joined();
  EXPECT_NE(waiting.header()->notice(), nullptr);
  navigator().pop();
  test::pumpPending();

  TrackTimelineScreen& screen = open("track-integracao");
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header() && !screen.body().rebuildPending(); })) << logs.joined();
  EXPECT_EQ(screen.header()->notice(), nullptr);
  bool done = false;
  bool locked = false;
  bool playable = false;
  for (TrackModuleRow* row : screen.rows()) {
    done = done || row->dot() == TrackModuleRow::Dot::Done;
    locked = locked || row->locked();
    playable = playable || row->dot() == TrackModuleRow::Dot::Playable;
  }
  EXPECT_TRUE(done && locked && playable);
}

// Every control is named for the accessibility tree.
TEST_F(TrackTimelineScreenTest, EveryControlHasAName) {
  signIn(kB2bUser);
  TrackShape shape;
  shape.modules = Json::array({timelineModule("a", false, false), timelineModule("b", false, true, true)});
  TrackTimelineScreen& screen = openShown(shape);
  std::vector<Gtk::Button*> buttons = buttonsIn(screen);
  ASSERT_GE(buttons.size(), 4u);  // back, join and two cards
  for (Gtk::Button* button : buttons) {
    if (!button->is_visible()) continue;
    EXPECT_NE(button->get_accessible()->get_name(), "") << G_OBJECT_TYPE_NAME(button->gobj());
  }
}

}  // namespace
}  // namespace quorlen::app
