/*
 * Drives the profile page inside a running app against a scripted backend, checking what it shows
 * for the signed-in user and for visited ones, and which requests its actions send. A test signs
 * an account in with startAs, then usually takes a page from home(), the root page, or push(),
 * which stacks a new one; both hand it back once its first load has ended. Checks read the page's
 * widgets and the backend's request log, often by comparing a count taken before an action with
 * one taken after. The stacked pages share one ProfileProvider, so several tests cover a page with
 * another user's and then return to it. Replies are registered before the action whose reads they
 * answer.
 */
#include "app/account/profile_screen.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <atkmm/object.h>
#include <gtest/gtest.h>

#include "app/account/b2b_dashboard.h"
#include "app/account/edit_profile_screen.h"
#include "app/account/language_dialog.h"
#include "app/account/login_screen.h"
#include "app/account/profile_header_info.h"
#include "app/account/profile_provider.h"
#include "app/account/ranking_screen.h"
#include "app/account/videos_grid.h"
#include "app/commerce/recharge_dialog.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/auth_service.h"
#include "app/creation/upload_screen.h"
#include "app/feed/video_feed_screen.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/state/state_scope.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/toolkit/test_events.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::json;

// Every button and switch under `root`.
void collectControls(Gtk::Widget& root, std::vector<Gtk::Widget*>& into) {
  // A Gtk::Button is itself a container, so the walk goes on below a match and a control nested in
  // another is collected too. get_children() leaves out a container's internal children, so those
  // are not reached.
  if (dynamic_cast<Gtk::Button*>(&root) || dynamic_cast<Gtk::Switch*>(&root)) into.push_back(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) collectControls(*child, into);
  }
}

// Works depth first from `root` itself and keeps hidden labels as well, since visibility is not
// tested. get_text() gives the plain text, without markup.
void collectTexts(Gtk::Widget& root, std::vector<std::string>& into) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) into.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, into);
  }
}

// Compares whole labels: "@ana" is found only if some label reads exactly that, not where it is
// part of a longer text.
bool showsText(Gtk::Widget& root, const std::string& text) {
  std::vector<std::string> texts;
  collectTexts(root, texts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Adds to the root view fixture the sign-in, the ways to reach a profile page and the request
// counting. The accessors look their object up on each call, so they need a started app but keep
// working after the page on top has changed.
class ProfileScreenTest : public RootViewTest {
 protected:
  services::AuthService& auth() { return *sl().get<services::AuthService>(); }
  ui::Navigator& navigator() { return app->shell()->navigator(); }
  // Read from the navigator's scope and not from a page's, so the holder can still be inspected
  // after the page that started a load has been popped.
  ProfileProvider& provider() { return ui::StateScope::read<ProfileProvider>(navigator()); }

  // Started with nobody signed in, then `email` signs in.
  void startAs(const std::string& email) {
    // Stored before start(), so that the app already finds onboarding completed when it comes up.
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    // A fatal assertion returns from this helper only, which is also why it must be void; the
    // calling test runs on after it.
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    // login yields an optional error, so an empty result is the success case.
    const auto error = test::await(auth().login(email, kPassword));
    ASSERT_FALSE(error.has_value()) << *error;
    test::pumpPending();
  }

  // The page once its first load has ended.
  ProfileScreen& settle(ProfileScreen& screen) {
    // Both conditions are needed: callers use headerInfo() right away, and it is null while there
    // is no header. The check is an EXPECT because a function that returns a reference cannot use
    // a fatal assertion.
    EXPECT_TRUE(test::pumpUntil([&] { return !screen.showsSpinner() && screen.headerInfo(); })) << logs.joined();
    return screen;
  }

  ProfileScreen& push(std::optional<std::string> userId = std::nullopt) {
    // Without a user id the page is the signed-in user's own. The route takes ownership of the
    // page, so the returned reference is good only until that route is popped.
    auto& route = navigator().push(std::make_unique<ProfileScreen>(auth().configNotifier().value(), userId));
    return settle(static_cast<ProfileScreen&>(route.page()));
  }

  ProfileScreen& home() {
    ProfileScreen* screen = nullptr;
    // The root page can still be changing after a sign-in, so it is looked up again on each turn
    // until it is a profile. The assignment inside the condition keeps the page that was found.
    EXPECT_TRUE(test::pumpUntil([&] { return (screen = dynamic_cast<ProfileScreen*>(homeScreen())) != nullptr; }))
        << homeScreenName();
    // A reference cannot stand for "no page", so the test is ended by an exception, which
    // GoogleTest reports as a failure.
    if (!screen) throw std::runtime_error("the profile is not the home page");
    return settle(*screen);
  }

  // Null when the topmost route holds another kind of page, which lets tests poll it until a page
  // opens. Routes further down are not looked at.
  template <typename T>
  T* top() {
    return dynamic_cast<T*>(&navigator().top()->page());
  }

  size_t requestsTo(const std::string& path) const {
    size_t count = 0;
    // Each comparison adds 0 or 1. The whole path must match, while the method is ignored, so a
    // GET and a PATCH on one path both count.
    for (const auto& r : backend.requests()) count += r.path == path;
    return count;
  }

  // Whether the profile state sends its reads on this branch yet (the state
  // is built apart from the page).
  // The requests since the `from`-th, sorted.
  std::vector<std::string> pathsSince(size_t from) const {
    // `from` is a request count taken earlier, hence the index of the first new request. Sorting
    // makes two loads comparable even if their reads arrive in a different order, and duplicates
    // stay, so a load that ran twice does not equal one that ran once.
    std::vector<std::string> list;
    const auto all = backend.requests();
    for (size_t i = from; i < all.size(); ++i) list.push_back(all[i].method + " " + all[i].path);
    std::sort(list.begin(), list.end());
    return list;
  }
};

void expectEveryControlNamed(Gtk::Widget& page) {
  std::vector<Gtk::Widget*> controls;
  collectControls(page, controls);
  for (Gtk::Widget* control : controls) {
    // is_visible() takes the parents into account, so controls in a hidden part of the page are
    // skipped too. The others need an accessible name even when they show only an icon.
    if (!control->is_visible()) continue;
    EXPECT_NE(control->get_accessible()->get_name(), "") << G_OBJECT_TYPE_NAME(control->gobj());
  }
}

// In this form the dashboard takes the place of the figures and the video grid, so those must be
// absent, not merely hidden. This account also gets neither the console nor the health row.
TEST_F(ProfileScreenTest, OwnB2BProfileIsTheDashboard) {
  startAs("bruno@acme.demo");
  ProfileScreen& screen = home();
  EXPECT_TRUE(screen.isMe());
  // Optional parts are returned as pointers that are null when the page lacks them. They are
  // asserted before use, so that a missing one fails the test instead of crashing it.
  ASSERT_NE(screen.titleLabel(), nullptr);
  EXPECT_EQ(screen.titleLabel()->get_text(), "Dashboard");
  EXPECT_EQ(screen.backButton(), nullptr) << "the home page has nothing below it";
  ASSERT_NE(screen.languageChip(), nullptr);
  EXPECT_EQ(screen.languageChipLabel()->get_text(), "PT");
  EXPECT_NE(screen.signOutButton(), nullptr);
  EXPECT_NE(screen.refreshButton(), nullptr);
  EXPECT_NE(screen.dashboard(), nullptr);
  EXPECT_TRUE(screen.headerInfo()->isB2BForm());
  EXPECT_TRUE(screen.headerInfo()->hasFeed());
  EXPECT_FALSE(screen.headerInfo()->hasConsole());
  EXPECT_EQ(screen.statTile("likes"), nullptr);
  EXPECT_EQ(screen.videosGrid(), nullptr);
  for (const char* row : {"notifications", "privacy", "help"}) EXPECT_NE(screen.settingsRow(row), nullptr) << row;
  EXPECT_EQ(screen.settingsRow("console"), nullptr);
  EXPECT_EQ(screen.settingsRow("health"), nullptr);
  EXPECT_NE(screen.themeSwitch(), nullptr);
  // The post button is returned by reference and exists on every page; permission shows in its
  // visibility, unlike the optional parts that are null.
  EXPECT_FALSE(screen.postButton().is_visible());
  EXPECT_EQ(screen.versionChip()->get_text(), "Quorlen v2.0.0-B2B");
  expectEveryControlNamed(screen);

  // An open page must follow a change of language. The title is fetched again on each turn, with a
  // null check, so that a label replaced by a rebuild is not read through an old pointer.
  test::await(ui::StateScope::read<LanguageProvider>(screen).setLanguage("fr"));
  ASSERT_TRUE(
      test::pumpUntil([&] { return screen.titleLabel() && screen.titleLabel()->get_text() == "Tableau de Bord"; }));
  EXPECT_EQ(screen.languageChipLabel()->get_text(), "FR");
  EXPECT_EQ(screen.settingsHeading()->get_text(), "Paramètres");
}

// A visited page in B2B falls back to the form with figures and videos, and drops what belongs to
// the owner: language chip, sign-out, settings and theme switch.
TEST_F(ProfileScreenTest, AnotherUsersProfileInB2B) {
  startAs("bruno@acme.demo");
  // Waits for the root profile first, so that the visited page is stacked on it and going back
  // ends at depth 1.
  home();
  ProfileScreen& screen = push("someone-else");
  EXPECT_FALSE(screen.isMe());
  EXPECT_EQ(screen.titleLabel()->get_text(), "Perfil");
  EXPECT_NE(screen.backButton(), nullptr);
  EXPECT_EQ(screen.languageChip(), nullptr);
  EXPECT_EQ(screen.signOutButton(), nullptr);
  EXPECT_EQ(screen.dashboard(), nullptr);
  EXPECT_FALSE(screen.headerInfo()->isB2BForm());
  EXPECT_EQ(screen.settingsRow("notifications"), nullptr);
  EXPECT_EQ(screen.themeSwitch(), nullptr);
  EXPECT_FALSE(screen.postButton().is_visible());
  ASSERT_NE(screen.videosHeading(), nullptr);
  EXPECT_EQ(screen.videosHeading()->get_text(), "Vídeos");
  ASSERT_NE(screen.statLabel("coins"), nullptr);
  EXPECT_EQ(screen.statLabel("coins")->get_text(), "Pontos");
  // Nothing was read for this user: no name, no figures, the failure line.
  EXPECT_EQ(screen.headerInfo()->nameLabel().get_text(), "Usuário");
  EXPECT_EQ(screen.headerInfo()->avatarInitial().get_text(), "?");
  EXPECT_FALSE(screen.headerInfo()->hasFollow());
  EXPECT_EQ(screen.statValue("followers")->get_text(), "0");
  EXPECT_TRUE(showsText(*screen.videosGrid(), "Não foi possível carregar. Atualize para tentar novamente."));
  expectEveryControlNamed(screen);

  // On a visited page the coins tile leads to the ranking, not to the top-up dialog that the owner
  // of a social profile gets.
  screen.statTile("coins")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return top<RankingScreen>() != nullptr; }));
  navigator().pop();
  // Compared by address: going back must uncover the same page object, not a new page of the same
  // type.
  ASSERT_TRUE(test::pumpUntil([&] { return top<ProfileScreen>() == &screen; }));
  screen.backButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator().depth() == 1; }));
}

// The table pairs each account with the rows it should see: bruno neither, carla and marcos the
// console only, diego both. The post button follows the console column.
TEST_F(ProfileScreenTest, SettingsRowsFollowTheRole) {
  struct Case {
    const char* email;
    bool console, health;
  };
  const Case cases[] = {
      {"bruno@acme.demo", false, false},
      {"carla@acme.demo", true, false},
      {"diego@acme.demo", true, true},
      {"marcos@quorlen.demo", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    // startAs starts the app again for each account, so what the previous pass registered is reset
    // first.
    resetLocator();
    startAs(c.email);
    ProfileScreen& screen = push();
    EXPECT_TRUE(screen.isMe());
    EXPECT_EQ(screen.settingsRow("console") != nullptr, c.console);
    EXPECT_EQ(screen.settingsRow("health") != nullptr, c.health);
    EXPECT_EQ(screen.postButton().is_visible(), c.console) << "managers and admins post";
    // Opening the row puts another page on top, so it comes last in the pass, after the checks on
    // the profile.
    if (c.health) {
      screen.settingsRow("health")->clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return navigator().top()->name() == "GlobalUsageDashboard"; }));
    }
  }
}

// The row names the theme it would switch to, and an active switch means light. In the dark theme
// it therefore reads "Tema Claro" and is off; turned on, it reads "Tema Escuro".
TEST_F(ProfileScreenTest, ThemeRowInTheDarkTheme) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  auto& theme = ui::StateScope::read<ThemeProvider>(screen);
  ASSERT_TRUE(theme.isDarkMode());
  ASSERT_NE(screen.themeSwitch(), nullptr);
  EXPECT_EQ(screen.themeLabel()->get_text(), "Tema Claro");
  EXPECT_FALSE(screen.themeSwitch()->get_active());
  EXPECT_EQ(screen.themeSwitch()->get_accessible()->get_name(), "Tema Claro");
  screen.themeSwitch()->set_active(true);
  // The new label is awaited before the theme is checked, and the row's widgets are fetched again,
  // since the change may rebuild them.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.themeLabel() && screen.themeLabel()->get_text() == "Tema Escuro"; }));
  EXPECT_FALSE(theme.isDarkMode());
  EXPECT_TRUE(screen.themeSwitch()->get_active());
}

// Without a picture the avatar is the initial, white on a black disc, in a
// blue-to-purple ring, on a dark page as on a light one.
TEST_F(ProfileScreenTest, TheAvatarIsTheInitialOnBlackInAGradientRingInBothSchemes) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  auto& theme = ui::StateScope::read<ThemeProvider>(screen);
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The switch is active in the light theme, hence the negation. The app comes up dark for this
    // account, so the first pass switches nothing and the second one turns the switch on.
    if (theme.isDarkMode() != dark) screen.themeSwitch()->set_active(!dark);
    ProfileHeaderInfo* header = nullptr;
    // Pixels can be sampled only once the widget is laid out, so the wait asks for a mapped label
    // with a real width as well as the right theme. The header is fetched anew because a theme
    // change may replace it.
    ASSERT_TRUE(test::pumpUntil([&] {
      header = screen.headerInfo();
      return theme.isDarkMode() == dark && header && header->avatarInitial().get_mapped() &&
             header->avatarInitial().get_allocated_width() > 100;
    }));
    Gtk::Label& initial = header->avatarInitial();
    EXPECT_EQ(initial.get_text(), "A");
    // Cairo keeps a 32-bit pixel as one native-endian word, which on a little-endian machine lies
    // in memory as blue, green, red, alpha. Rows are a stride apart: with a stride of 480, pixel
    // (6, 60) starts at byte 60 * 480 + 6 * 4 = 28824.
    auto pixel = [](const Cairo::RefPtr<Cairo::ImageSurface>& image, int x, int y) {
      const unsigned char* at = image->get_data() + y * image->get_stride() + x * 4;
      return std::vector<int>{at[2], at[1], at[0], at[3]};  // r, g, b, a
    };
    // The disc beside the letter.
    const auto disc = pixel(test::widgetImage(initial), 6, initial.get_allocated_height() / 2);
    // The largest channel is tested, which bounds all three at once and so rules out a dark tint
    // as well as grey.
    EXPECT_LT(std::max({disc[0], disc[1], disc[2]}), 16) << "black";
    EXPECT_EQ(disc[3], 255);
    // The ring at the disc's left.
    Gtk::Widget* ring = initial.get_parent();
    ASSERT_NE(ring, nullptr);
    const auto edge = pixel(test::widgetImage(*ring), 1, ring->get_allocated_height() / 2);
    EXPECT_EQ(edge[3], 255);
    // Blue must lead both other channels by more than 40, which a grey cannot do: (90, 80, 220)
    // passes since 220 > 130, while (120, 120, 130) fails.
    EXPECT_GT(edge[2], std::max(edge[0], edge[1]) + 40)
        << "blue to purple: " << edge[0] << "," << edge[1] << "," << edge[2];
  }
}

TEST_F(ProfileScreenTest, OwnSocialCoinsOpenTheTopUp) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  ASSERT_NE(screen.statLabel("coins"), nullptr);
  EXPECT_EQ(screen.statLabel("coins")->get_text(), "Moedas");
  EXPECT_EQ(screen.videosHeading()->get_text(), "Meus Vídeos");
  // Opens the dialog from the coins tile and returns it, or null if none came up; callers assert
  // the result. It is used twice, and the second time the page may have been rebuilt.
  auto openDialog = [&]() -> RechargeDialog* {
    // A load replaces the body by the spinner until it ends.
    EXPECT_TRUE(test::pumpUntil([&] { return screen.statTile("coins") != nullptr; }));
    screen.statTile("coins")->clicked();
    RechargeDialog* dialog = nullptr;
    // The page may have no overlay host, and the topmost overlay may be of another kind, so both
    // are checked on each turn until the dialog is there.
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(screen);
      return host && (dialog = dynamic_cast<RechargeDialog*>(host->topContent())) != nullptr;
    }));
    return dialog;
  };

  RechargeDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Requests still on their way are let through before counting, so that a late one is not blamed
  // on the dismissal. The second round trip gives a request caused by the dismissal the time to
  // show up.
  backend.roundTrip();
  const size_t before = backend.requestCount();
  dialog->handle().dismiss();
  ASSERT_TRUE(test::pumpUntil([&] { return ui::OverlayHost::of(screen)->modalCount() == 0; }));
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before) << "a dismissal sends nothing";
  EXPECT_EQ(top<ProfileScreen>(), &screen);

  const std::string videosPath = "/videos/user/" + auth().currentUser()->id();
  const size_t reads = requestsTo(videosPath);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Closing with true reports a completed top-up, unlike dismiss() above. One more read of the
  // user's videos is taken as the sign of the reload.
  dialog->handle().close(true);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(videosPath) > reads; })) << "a top-up reloads";
}

TEST_F(ProfileScreenTest, LikesAreTheSumOfTheShownVideos) {
  startAs("ana@quorlen.demo");
  const std::string id = auth().currentUser()->id();
  Json list = Json::array();
  const int likes[] = {5, 7, 30};
  for (int i = 0; i < 3; ++i)
    list.push_back({{"id", "v" + std::to_string(i)}, {"url", "https://media.example.test/v.mp4"}, {"likes", likes[i]}});
  // Registered before the page is pushed, since the push starts the read. The likes tile then has
  // to show 5 + 7 + 30 = 42.
  backend.on("GET", "/videos/user/" + id, Reply::json(200, list));
  ProfileScreen& screen = push();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.videosGrid() && screen.videosGrid()->cells().size() == 3; }))
      << logs.joined();
  EXPECT_EQ(screen.statValue("likes")->get_text(), "42");
}

// The grid opens the feed on the tapped video, with all of them.
TEST_F(ProfileScreenTest, GridCellOpensTheFeedWithEveryVideo) {
  startAs("ana@quorlen.demo");
  std::vector<VideoModel> videos;
  for (const char* id : {"first", "second", "third"})
    videos.push_back(
        VideoModel::fromJson({{"id", id}, {"url", std::string("https://media.example.test/") + id + ".mp4"}}));
  auto* texts = AppLocalizations::of(navigator());
  ASSERT_NE(texts, nullptr);
  // The grid sits on a plain page of its own, so its videos come from the test and not from a
  // load. The box owns the managed grid and the route owns the box, which keeps `grid` valid while
  // the feed lies on top.
  auto page = std::make_unique<Gtk::Box>();
  auto* grid = Gtk::make_managed<VideosGrid>(auth().configNotifier().value(), videos, false, *texts);
  page->pack_start(*grid);
  page->show_all();
  navigator().push(std::move(page));
  test::pumpPending();
  ASSERT_EQ(grid->cells().size(), 3u);
  expectEveryControlNamed(*grid);
  // The middle cell is pressed, so that neither a feed that starts at the first video nor one that
  // starts at the last can pass.
  grid->cells()[1]->clicked();
  VideoFeedScreen* feed = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] { return (feed = top<VideoFeedScreen>()) != nullptr; }));
  ASSERT_EQ(feed->videos().size(), 3u);
  EXPECT_EQ(feed->videos()[0].id(), "first");
  EXPECT_EQ(feed->videos()[2].id(), "third");
  // The whole list is passed on in order, and the tapped position separately: index 1, "second".
  // The index is awaited because the feed may reach it only after the page has opened.
  ASSERT_TRUE(test::pumpUntil([&] { return feed->currentIndex() == 1; })) << feed->currentIndex();
}

// A long grid in a small scrolled window asks only for the thumbnails of the
// cells near what shows, and for the rest as the view scrolls to the end.
TEST_F(ProfileScreenTest, GridRequestsThumbnailsOnlyNearTheVisibleArea) {
  startAs("ana@quorlen.demo");
  // The body is deliberately not a decodable picture: the test counts the requests and does not
  // need the images.
  backend.on("GET", "/thumbs/:name", Reply::bytes(200, "not a picture", "image/jpeg"));
  constexpr int kVideos = 60;
  std::vector<VideoModel> videos;
  for (int i = 0; i < kVideos; ++i) {
    const std::string id = "v" + std::to_string(i);
    videos.push_back(VideoModel::fromJson({{"id", id},
                                           {"url", "https://media.example.test/" + id + ".mp4"},
                                           {"thumbnailUrl", backend.baseUrl() + "/thumbs/" + id + ".jpg"}}));
  }
  // The indexes whose thumbnail the backend was asked for.
  auto requested = [&] {
    // Duplicates are kept, and sorting puts them side by side, which is what lets the last part of
    // the test detect a cell that asked twice.
    std::vector<int> indexes;
    // "/thumbs/v" is 9 characters long, so "/thumbs/v17.jpg" leaves "17.jpg", and stoi stops at
    // the dot and gives 17.
    for (const auto& r : backend.requests())
      if (r.path.rfind("/thumbs/v", 0) == 0) indexes.push_back(std::stoi(r.path.substr(9)));
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  };
  auto* texts = AppLocalizations::of(navigator());
  ASSERT_NE(texts, nullptr);
  // A window of its own gives the view a known small height, about 300 pixels, whatever the app's
  // window measures.
  Gtk::Window window;
  window.set_default_size(420, 300);
  Gtk::ScrolledWindow scroller;
  // With sideways scrolling ruled out, only the vertical position decides which cells are near the
  // view.
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* grid = Gtk::make_managed<VideosGrid>(auth().configNotifier().value(), videos, false, *texts);
  scroller.add(*grid);
  window.add(scroller);
  window.show_all();

  ASSERT_TRUE(test::pumpUntil([&] { return grid->thumbnailsStarted() > 0; }));
  // Whatever the first layout leads to has been laid out and painted, and
  // every request it made has reached the backend.
  bool painted = false;
  // A widget has a frame clock only once it is realized, so this must come after show_all().
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  // The plus turns the lambda into the plain function pointer that the cast needs; that works only
  // without captures, so the flag travels as user data. The handler is disconnected afterwards
  // because it points at a local variable.
  const gulong frame = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) { *static_cast<bool*>(p) = true; }), &painted);
  // Asks for a frame explicitly, so that there is one to wait for even if the layout has already
  // settled.
  window.queue_draw();
  ASSERT_TRUE(test::pumpUntil([&] { return painted; }));
  g_signal_handler_disconnect(clock, frame);
  test::pumpPending();
  // Each started thumbnail reaches the backend (the picture cache answers
  // first, off the loop), and nothing else does.
  ASSERT_TRUE(test::pumpUntil([&] { return requested().size() >= grid->thumbnailsStarted(); }));
  // The wait above ends as soon as the expected number is reached. The round trip lets a surplus
  // request arrive too, so the comparison with thumbnailsStarted() can catch it.
  backend.roundTrip();
  const std::vector<int> first = requested();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.size(), grid->thumbnailsStarted());
  // The top row shows; nothing past the fourth row is near a 300-pixel view.
  EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + std::min<size_t>(3, first.size())),
            (std::vector<int>{0, 1, 2}));
  // With three cells to a row, indexes 0 to 11 fill the first four rows and 12 opens the fifth.
  EXPECT_LT(first.back(), 12) << first.size();
  // The cells themselves are also made in steps: after the first layout there are fewer than 60.
  EXPECT_LT(grid->cells().size(), static_cast<size_t>(kVideos));

  // To the end, as far as the cells made so far reach, until all are made.
  auto adjustment = scroller.get_vadjustment();
  ASSERT_TRUE(test::pumpUntil([&] {
    // The upper bound minus the page size is the furthest the view can scroll. It grows as cells
    // are added, so it is computed again on each turn until the last thumbnail, index 59, is
    // requested.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    const auto now = requested();
    return !now.empty() && now.back() == kVideos - 1;
  }));
  EXPECT_EQ(grid->cells().size(), static_cast<size_t>(kVideos));
  const std::vector<int> after = requested();
  EXPECT_GT(after.size(), first.size());
  // One request per cell at most.
  EXPECT_EQ(std::adjacent_find(after.begin(), after.end()), after.end());
  expectEveryControlNamed(*grid);
}

TEST_F(ProfileScreenTest, SignOutFromAPushedProfileLeavesOnlyTheSignInPage) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  // Makes sure there is a stack to clear. Signing out has to remove the pages below as well, not
  // just replace the top one.
  ASSERT_GE(navigator().depth(), 2u);
  ASSERT_NE(screen.signOutButton(), nullptr);
  screen.signOutButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator().depth() == 1 && top<LoginScreen>() != nullptr; }))
      << logs.joined();
  EXPECT_FALSE(auth().isAuthenticated());
}

TEST_F(ProfileScreenTest, RefreshRepeatsTheLoad) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  backend.roundTrip();
  const size_t first = backend.requestCount();
  screen.refreshButton()->clicked();
  // Neither condition is enough alone: the holder is also idle just before the reload starts, and
  // the count rises with its first request, while others may still follow.
  ASSERT_TRUE(test::pumpUntil([&] { return !provider().isLoading() && backend.requestCount() > first; }));
  backend.roundTrip();
  // What the button sends becomes the reference for both keyboard shortcuts, so the test does not
  // spell out the paths of a load.
  const std::vector<std::string> once = pathsSince(first);
  const size_t second = backend.requestCount();
  ui::pressKey(window, GDK_KEY_F5);
  // Waits for as many requests as the button caused: with `second` at 14 and four reads, until 18.
  // The idle check and the round trip then leave room for extra ones, which would make the lists
  // differ.
  ASSERT_TRUE(test::pumpUntil([&] { return backend.requestCount() >= second + once.size(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return !provider().isLoading(); }));
  backend.roundTrip();
  EXPECT_EQ(pathsSince(second), once);

  const size_t third = backend.requestCount();
  ui::pressKey(window, GDK_KEY_r, GDK_CONTROL_MASK);
  ASSERT_TRUE(test::pumpUntil([&] { return backend.requestCount() >= third + once.size(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return !provider().isLoading(); }));
  backend.roundTrip();
  EXPECT_EQ(pathsSince(third), once);
}

// The holder is shared: a page closed during its reload must not leave the
// loading flag set for the pages below.
TEST_F(ProfileScreenTest, ClosingDuringARefreshLetsTheHolderFinish) {
  startAs("ana@quorlen.demo");
  ProfileScreen& screen = push();
  backend.roundTrip();
  const std::string videos = "/videos/user/" + auth().currentUser()->id();
  // The read of the videos is held without an answer, so the page is certainly in the middle of
  // its load when it is closed.
  backend.on("GET", videos, test::Reply::never());
  const size_t before = requestsTo(videos);
  screen.refreshButton()->clicked();
  // The held request must have reached the backend before the page goes away, otherwise answerHeld
  // would have nothing to answer.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(videos) > before; }));
  ASSERT_TRUE(provider().isLoading());
  navigator().pop();
  test::pumpPending();
  // The answer comes only after the page has been popped, so the holder has to finish the load
  // without it.
  backend.answerHeld(test::Reply::json(200, nlohmann::json::array()));
  ASSERT_TRUE(test::pumpUntil([&] { return !provider().isLoading(); }));
}

// B's page never shows what was read for A, even when B's reads fail.
TEST_F(ProfileScreenTest, AFailedVisitShowsNothingOfThePreviousOne) {
  startAs("ana@quorlen.demo");
  backend.on("GET", "/users/u-a", Reply::json(200, {{"username", "alice"}, {"followersCount", 9}}));
  backend.on("GET", "/social/status/u-a", Reply::json(200, {{"following", true}}));
  Json list = Json::array();
  list.push_back({{"id", "a1"}, {"url", "https://media.example.test/a1.mp4"}, {"likes", 4}});
  backend.on("GET", "/videos/user/u-a", Reply::json(200, list));
  // Both reads for the second user fail, the user with 404 and the videos with 500, so nothing new
  // arrives to overwrite what the first visit left in the shared holder.
  backend.on("GET", "/users/u-b", Reply::json(404, {{"error", "not found"}}));
  backend.on("GET", "/videos/user/u-b", Reply::json(500, {{"error", "boom"}}));

  ProfileScreen& a = push("u-a");
  ASSERT_TRUE(test::pumpUntil([&] { return a.headerInfo() && a.headerInfo()->nameLabel().get_text() == "alice"; }))
      << logs.joined();
  EXPECT_EQ(a.statValue("followers")->get_text(), "9");
  EXPECT_EQ(a.statValue("likes")->get_text(), "4");
  ASSERT_TRUE(a.headerInfo()->hasFollow());
  EXPECT_EQ(a.headerInfo()->followButton().get_label(), "Seguindo");
  // The route owns the page, so `a` must not be used from here on.
  navigator().pop();
  test::pumpPending();

  ProfileScreen& b = push("u-b");
  EXPECT_EQ(b.headerInfo()->nameLabel().get_text(), "Usuário");
  EXPECT_FALSE(b.headerInfo()->hasFollow());
  EXPECT_EQ(b.statValue("followers")->get_text(), "0");
  // Likes show a dash and not zero: they are summed from the video list, which could not be read.
  // The follower count falls back to "0".
  EXPECT_EQ(b.statValue("likes")->get_text(), "–");
  ASSERT_NE(b.videosGrid(), nullptr);
  EXPECT_TRUE(b.videosGrid()->cells().empty());
  EXPECT_TRUE(showsText(*b.videosGrid(), "Não foi possível carregar. Atualize para tentar novamente."));
}

// The holder's user fields are shared: a page shown again after another
// user's load (an author opened from the player, the player reloading the own
// profile) reads its own user again, once, even when that read fails.
TEST_F(ProfileScreenTest, APageShownAgainReadsItsUserAgain) {
  startAs("ana@quorlen.demo");
  const std::string me = auth().currentUser()->id();
  // Each user gets a list of a different length, 1 for Alice, 3 for Bob and 2 for the own account,
  // so the number of cells tells whose videos a page shows.
  auto videos = [](const std::string& prefix, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
      list.push_back({{"id", prefix + std::to_string(i)}, {"url", "https://media.example.test/" + prefix + ".mp4"}});
    return list;
  };
  backend.on("GET", "/users/u-a", Reply::json(200, {{"username", "alice"}, {"followersCount", 9}}));
  backend.on("GET", "/social/status/u-a", Reply::json(200, {{"following", true}}));
  backend.on("GET", "/videos/user/u-a", Reply::json(200, videos("a", 1)));
  backend.on("GET", "/users/u-b", Reply::json(200, {{"username", "bob"}}));
  backend.on("GET", "/videos/user/u-b", Reply::json(200, videos("b", 3)));
  backend.on("GET", "/videos/user/" + me, Reply::json(200, videos("m", 2)));
  // Name, follow button and video count are tested together, because they come from three separate
  // reads and one of them alone could match too early. The null checks come first, since a reload
  // takes these parts away.
  auto showsAlice = [](ProfileScreen& page) {
    return !page.showsSpinner() && page.headerInfo() && page.headerInfo()->nameLabel().get_text() == "alice" &&
           page.headerInfo()->hasFollow() && page.videosGrid() && page.videosGrid()->cells().size() == 1;
  };
  // Waits until Bob's name shows, so the shared holder has really been taken over, and then pops.
  // The reload of the uncovered page is left for the caller to await.
  auto visitBob = [&] {
    ProfileScreen& bob = push("u-b");
    EXPECT_TRUE(test::pumpUntil([&] { return bob.headerInfo()->nameLabel().get_text() == "bob"; })) << logs.joined();
    navigator().pop();
  };

  ProfileScreen& alice = push("u-a");
  ASSERT_TRUE(test::pumpUntil([&] { return showsAlice(alice); })) << logs.joined();
  size_t before = requestsTo("/users/u-a");
  visitBob();
  // The request count is needed as well: the widgets from the earlier load could still show Alice,
  // so her page alone would not prove a new read.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/users/u-a") > before && showsAlice(alice); })) << logs.joined();
  EXPECT_EQ(alice.statValue("followers")->get_text(), "9");
  EXPECT_EQ(alice.headerInfo()->followButton().get_label(), "Seguindo");

  // The own profile reloaded while the page is covered.
  navigator().push(std::make_unique<Gtk::Box>());
  test::pumpPending();
  // Loads through the holder directly while a blank page covers Alice's. The id check that follows
  // confirms that the holder now carries the own user's videos.
  test::await(provider().loadProfile(std::nullopt, false));
  ASSERT_EQ(provider().userVideosUserId(), me);
  before = requestsTo("/users/u-a");
  navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/users/u-a") > before && showsAlice(alice); })) << logs.joined();

  // Alice's reads now fail: one reload, then the failure stays.
  backend.on("GET", "/users/u-a", Reply::json(500, {{"error", "boom"}}));
  backend.on("GET", "/videos/user/u-a", Reply::json(500, {{"error", "boom"}}));
  const size_t reads = requestsTo("/users/u-a");
  visitBob();
  // Exactly one more read is required, not just some. A page that took a failed read as a reason
  // to read again would keep sending requests.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/users/u-a") == reads + 1 && !provider().isLoading(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return !alice.showsSpinner() && alice.headerInfo(); }));
  // Gives a repeated attempt time to show up before the count is compared again.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(requestsTo("/users/u-a"), reads + 1);
  EXPECT_EQ(alice.headerInfo()->nameLabel().get_text(), "Usuário");
  EXPECT_TRUE(showsText(*alice.videosGrid(), "Não foi possível carregar. Atualize para tentar novamente."));
  navigator().pop();

  // The own social page after a visit shows its own videos again.
  ProfileScreen& own = push();
  ASSERT_TRUE(test::pumpUntil([&] { return own.videosGrid() && own.videosGrid()->cells().size() == 2; }));
  before = requestsTo("/videos/user/" + me);
  visitBob();
  ASSERT_TRUE(test::pumpUntil([&] {
    return requestsTo("/videos/user/" + me) > before && !own.showsSpinner() && own.videosGrid() &&
           own.videosGrid()->cells().size() == 2;
  })) << logs.joined();
  // The own list was read, but its videos carry no likes, so the sum is a real "0" and not the
  // dash of a failed read.
  EXPECT_EQ(own.statValue("likes")->get_text(), "0");
}

TEST_F(ProfileScreenTest, TheLanguageChipSetsTheChosenLanguage) {
  startAs("bruno@acme.demo");
  ProfileScreen& screen = home();
  ASSERT_NE(screen.languageChip(), nullptr);
  screen.languageChip()->clicked();
  LanguageDialog* dialog = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    auto* host = ui::OverlayHost::of(screen);
    return host && (dialog = dynamic_cast<LanguageDialog*>(host->topContent())) != nullptr;
  }));
  EXPECT_EQ(dialog->currentCode(), "pt");
  ASSERT_EQ(dialog->optionButtons().size(), 4u);
  // The second option is English. Choosing it has to close the dialog, change the locale and
  // relabel the open page.
  dialog->optionButtons()[1]->clicked();
  auto& language = ui::StateScope::read<LanguageProvider>(screen);
  ASSERT_TRUE(test::pumpUntil([&] {
    return language.locale().languageCode() == "en" && screen.languageChipLabel() &&
           screen.languageChipLabel()->get_text() == "EN";
  }));
  EXPECT_EQ(ui::OverlayHost::of(screen)->modalCount(), 0u);
  EXPECT_EQ(screen.settingsHeading()->get_text(), "Settings");
  // Sent for the signed-in user, who keeps it.
  ASSERT_TRUE(test::pumpUntil([&] { return auth().currentUser()->preferredLanguage() == "en"; })) << logs.joined();
}

TEST_F(ProfileScreenTest, ASavedEditShowsTheRefreshedUser) {
  startAs("bruno@acme.demo");
  ProfileScreen& screen = home();
  ASSERT_TRUE(screen.headerInfo()->hasEdit());
  // A successful save can replace the root page, so `screen` is not used after this test's save;
  // home() looks the page up again.
  screen.headerInfo()->editButton().clicked();
  EditProfileScreen* editor = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] { return (editor = top<EditProfileScreen>()) != nullptr; }));
  editor->fullNameEntry().set_text("Bruno Atualizado");
  const size_t reads = requestsTo("/auth/me");
  editor->saveButton().clicked();
  // The home page is the root's (a page of its own), and so is the one shown now.
  ASSERT_TRUE(test::pumpUntil([&] { return navigator().depth() == 1 && requestsTo("/auth/me") > reads; }))
      << logs.joined();
  // The signed-in user is read again after the save.
  const auto all = backend.requests();
  // Searching backwards finds the latest PATCH. The range from rbegin to it then holds just the
  // requests sent after it, so a read of "/auth/me" from before the save does not count.
  auto saved = std::find_if(all.rbegin(), all.rend(), [](const auto& r) { return r.method == "PATCH"; });
  ASSERT_NE(saved, all.rend());
  EXPECT_TRUE(std::any_of(all.rbegin(), saved, [](const auto& r) { return r.path == "/auth/me"; }));
  ProfileScreen& shown = home();
  ASSERT_TRUE(test::pumpUntil(
      [&] { return shown.headerInfo() && shown.headerInfo()->nameLabel().get_text() == "Bruno Atualizado"; }));
  EXPECT_EQ(auth().currentUser()->fullName(), std::optional<std::string>("Bruno Atualizado"));
}

TEST_F(ProfileScreenTest, ClosingTheConsoleReloadsTheProfile) {
  startAs("carla@acme.demo");
  ProfileScreen& screen = push();
  ASSERT_TRUE(screen.headerInfo()->hasConsole());
  // Lets the first load's requests arrive before counting, so that none of them is taken for a
  // read made while the console is open.
  backend.roundTrip();
  const std::string videos = "/videos/user/" + auth().currentUser()->id();
  const size_t reads = requestsTo(videos);
  screen.headerInfo()->consoleButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator().top()->name() == "ManagementScreen"; }));
  backend.roundTrip();
  EXPECT_EQ(requestsTo(videos), reads) << "nothing while the console is open";
  navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(videos) > reads && !provider().isLoading(); }));
}

TEST_F(ProfileScreenTest, SocialHeaderInfoForms) {
  startAs("ana@quorlen.demo");
  const AppLocalizations& texts = *AppLocalizations::of(navigator());
  // The headers are built directly from a configuration and a user, without a page, so each form
  // depends only on the values given here.
  const AppConfig config = auth().configNotifier().value();
  int follows = 0;
  ProfileHeaderInfo::Actions actions;
  // Only the follow action is set, because the follow button is the only one this test presses.
  // The counter is captured by reference and is declared before the headers, so it outlives them.
  actions.follow = [&] { ++follows; };
  auto user = [](Json fields) {
    fields["id"] = "u-1";
    return UserModel::fromJson(fields);
  };

  // Own profile, full name: the user name follows an at sign; no console for a user.
  ProfileHeaderInfo own(config, true, provider(), user({{"username", "ana"}, {"fullName", "Ana Souza"}}), false, texts,
                        actions);
  EXPECT_EQ(own.nameLabel().get_text(), "Ana Souza");
  EXPECT_TRUE(showsText(own, "@ana"));
  EXPECT_TRUE(own.hasEdit());
  EXPECT_FALSE(own.hasConsole());
  EXPECT_FALSE(own.hasFollow());
  EXPECT_EQ(own.avatarInitial().get_text(), "A");

  // A visited administrator: the role chip and the follow button, never the console.
  ProfileHeaderInfo visited(config, false, provider(), user({{"username", "diego"}, {"role", "admin"}}), true, texts,
                            actions);
  EXPECT_EQ(visited.nameLabel().get_text(), "diego");
  // This user has no full name, so the user name is already the title and is not repeated with an
  // at sign.
  EXPECT_FALSE(showsText(visited, "@diego"));
  EXPECT_TRUE(showsText(visited, "ADMIN"));
  EXPECT_FALSE(visited.hasConsole());
  EXPECT_FALSE(visited.hasEdit());
  ASSERT_TRUE(visited.hasFollow());
  EXPECT_EQ(visited.followButton().get_label(), "Seguindo");
  // Two presses with no reply in between must both get through, so the button may not disable
  // itself while a toggle is under way.
  visited.followButton().clicked();
  visited.followButton().clicked();
  EXPECT_EQ(follows, 2) << "each press sends one toggle";
  EXPECT_TRUE(visited.followButton().get_sensitive());

  ProfileHeaderInfo notFollowed(config, false, provider(), user({{"username", "diego"}}), false, texts, actions);
  EXPECT_EQ(notFollowed.followButton().get_label(), "Seguir");

  // Own manager: the console button.
  ProfileHeaderInfo manager(config, true, provider(), user({{"username", "marcos"}, {"role", "manager"}}), false, texts,
                            actions);
  EXPECT_TRUE(manager.hasConsole());
  EXPECT_EQ(manager.consoleButton().get_accessible()->get_name(), "Painel");

  // The switch to a side-by-side layout happens at 600 inclusive; 599 is the widest that still
  // stacks.
  EXPECT_EQ(ProfileHeaderInfo::orientationFor(599), Gtk::ORIENTATION_VERTICAL);
  EXPECT_EQ(ProfileHeaderInfo::orientationFor(600), Gtk::ORIENTATION_HORIZONTAL);
}

TEST_F(ProfileScreenTest, PublishedVideoReloadsTheVideos) {
  startAs("marcos@quorlen.demo");
  ProfileScreen& screen = push();
  ASSERT_TRUE(screen.postButton().is_visible());
  EXPECT_EQ(screen.postButton().get_label(), "Postar Vídeo");
  backend.roundTrip();
  const size_t before = backend.requestCount();
  screen.postButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return top<UploadScreen>() != nullptr; }));
  // The value given to pop is the upload page's result: false means nothing was published, and
  // only true makes the profile read the videos again.
  navigator().pop(false);
  // The profile must be on top again before the requests are counted, so that whatever its return
  // would trigger is included.
  ASSERT_TRUE(test::pumpUntil([&] { return top<ProfileScreen>() == &screen; }));
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before) << "closed without a publication: nothing";

  const std::string videosPath = "/videos/user/" + auth().currentUser()->id();
  const size_t reads = requestsTo(videosPath);
  screen.postButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return top<UploadScreen>() != nullptr; }));
  navigator().pop(true);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo(videosPath) > reads; }));
}

}  // namespace
}  // namespace quorlen::app
