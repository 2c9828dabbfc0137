/*
 * Drives the ranking page inside a shown GTK window and checks both what it draws and which
 * requests the test backend records. The fixture fills the global service locator; a test then
 * signs in, replaces backend replies where it needs to, opens the page and pumps the main loop
 * until the ranking holder has stopped loading and the page has no rebuild pending. Replies have
 * to be registered before the step that asks for them, since opening the page, changing the period
 * and changing the tab can each start a read. The holder is shared through the locator and
 * outlives a page, so several tests close one page and look at what the holder or the next page
 * does.
 */
#include "app/account/ranking_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/account/gamification_provider.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/shell/setup_locator.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/theme_data.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_gamification.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

// The departments path begins with the leaderboard path, so requests for one of them are picked
// out by comparing the whole path; a prefix match on the first would count reads of the second as
// well.
constexpr const char* kLeaderboard = "/api/gamification/leaderboard";
constexpr const char* kDepartments = "/api/gamification/leaderboard/departments";

// Builds one leaderboard entry with the keys the backend uses. The user name is derived from the
// id, so id "d" gives "d-login", which a row shows when the full name is blank. Without a
// department the key is left out altogether, not sent as null.
Json person(const std::string& id, const std::string& fullName, std::int64_t monthly, std::int64_t total,
            const char* department = nullptr) {
  Json p = {
      {"_id", id}, {"username", id + "-login"}, {"fullName", fullName}, {"monthlyXp", monthly}, {"totalXp", total}};
  if (department) p["department"] = department;
  return p;
}

// The ranking page in a shown window over a service locator filled against
// the test backend (demo tenants, accounts and rankings), signed in as the
// Acme learner.
class RankingScreenTest : public ::testing::Test {
 protected:
  // The order counts. Sample data and the backend's address are in place before setupLocator, so
  // whatever that creates can already read them, and the holder's factory is registered before the
  // scope is attached to the shell the pages live in.
  RankingScreenTest() {
    test::installSampleData(backend);
    test::installGamificationSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    dir = std::make_unique<test::TempDir>();
    LocatorOptions options;
    options.secureStore = std::make_shared<storage::MemorySecureStore>(clock);
    // The same fake clock serves the secure store, the locator and the shell. No test here
    // advances it; the one that needs a deadline to pass brings a clock of its own.
    options.clock = &clock;
    options.preferencesFile = dir->path() / "preferences.json";
    setupLocator(std::move(options));
    scope = std::make_unique<ui::StateScope>();
    // The factory takes the holder from the locator instead of constructing one, which keeps its
    // lifetime out of the page's hands.
    scope->registerFactory<GamificationProvider>([] { return sl().get<GamificationProvider>(); });
    shell = std::make_unique<ui::AppShell>(clock);
    scope->attach(*shell);
    window.set_default_size(800, 720);
    window.add(*shell);
    // An empty box serves as the first route, so the ranking page is pushed on top of something
    // and can be popped again. The destructor unwinds to this route.
    shell->navigator().push(std::make_unique<Gtk::Box>());
    window.show_all();
    test::pumpPending();
  }
  // Takes things down from the outside in: pages close while their scope and services still exist,
  // then shell and scope go. Tasks still running are settled before the locator is emptied,
  // because they may use its services, and the environment is cleared last so that this backend's
  // address does not reach the next test.
  ~RankingScreenTest() override {
    shell->navigator().popUntil([](const ui::Route& route) { return route.isFirst(); });
    test::pumpPending();
    // The window is a member declared before the shell and would outlive it, so the shell is taken
    // out of the window before it is destroyed.
    window.remove();
    shell.reset();
    scope.reset();
    test::pumpPending();
    test::settleFreeRunningTasks();
    sl().reset();
    DotEnv::instance().reset({});
  }

  services::AuthService& auth() { return *sl().get<services::AuthService>(); }
  GamificationProvider& state() { return scope->get<GamificationProvider>(); }

  // A login that succeeds yields no value, and one that fails yields something else, in which case
  // the captured log is printed. A failed ASSERT returns from this helper but does not stop the
  // calling test.
  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth().login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  // Sets the tenant's configuration directly in the notifier, without a request. Each call starts
  // from the same three base keys and lays the changes over them, so a change made by an earlier
  // call is gone unless it is passed again.
  void setConfig(const Json& changes) {
    Json map = {{"app_name", "Acme Academy"}, {"model", "b2b"}, {"primary_color", "#1E5EFF"}};
    map.update(changes);
    // Dumping and parsing turns the ordered JSON used in this file into the plain nlohmann::json
    // handed to fromMap.
    auth().configNotifier().setValue(AppConfig::fromMap(nlohmann::json::parse(map.dump())));
  }

  // The reference is taken before ownership moves to the navigator. It is good for as long as the
  // navigator keeps the page, so tests that pop the page stop using it there.
  RankingScreen& open() {
    auto page = std::make_unique<RankingScreen>();
    RankingScreen& screen = *page;
    shell->navigator().push(std::move(page));
    test::pumpPending();
    return screen;
  }

  // Opens the page and waits until its first load has been drawn.
  RankingScreen& openLoaded() {
    RankingScreen& screen = open();
    // A holder that is not loading may also be one that has not begun, so at least one recorded
    // request is asked for too. EXPECT is used because ASSERT does not compile in a function that
    // returns a value.
    EXPECT_TRUE(test::pumpUntil([&] {
      return !state().isLoading() && !screen.body().rebuildPending() && !screen.showsSpinner() &&
             gamificationRequests().size() >= 1;
    }));
    return screen;
  }

  // With no path given, everything under the gamification prefix is returned, congratulation posts
  // included; with a path, exact matches are. The result is a copy, so requests that arrive later
  // are not in it.
  std::vector<test::RecordedRequest> gamificationRequests(const std::string& path = "") const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (path.empty() ? r.path.rfind("/api/gamification", 0) == 0 : r.path == path) found.push_back(r);
    }
    return found;
  }

  // Waits until the page has drawn what the state holds now.
  void settle(RankingScreen& screen) {
    // Passes at once when nothing is loading yet. Where a read may not have started, tests first
    // wait for its request to be recorded, or make a round trip, and settle afterwards.
    ASSERT_TRUE(test::pumpUntil([&] { return !state().isLoading() && !screen.body().rebuildPending(); }));
  }

  // Page accessors return null for a button that is not drawn at the moment. The check turns that
  // into a test failure instead of a crash on the call below.
  void click(Gtk::Button* button) {
    ASSERT_NE(button, nullptr);
    button->clicked();
  }

  // Members are destroyed in reverse order, so the log capture, the backend and the clock outlive
  // the window, shell and scope declared after them.
  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  std::unique_ptr<test::TempDir> dir;
  Gtk::Window window;
  std::unique_ptr<ui::AppShell> shell;
  std::unique_ptr<ui::StateScope> scope;
};

TEST_F(RankingScreenTest, RequestsAsTheBackendSeesThem) {
  signIn();
  RankingScreen& screen = openLoaded();
  EXPECT_TRUE(screen.hasTabs());
  EXPECT_TRUE(screen.collaboratorsTabButton().is_visible());
  // One request although the page has two tabs: the departments are not read until their tab is
  // chosen.
  auto first = gamificationRequests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].path, kLeaderboard);
  EXPECT_EQ(first[0].query, "type=monthly");
  EXPECT_EQ(first[0].header("Authorization"), "Bearer demo-token-b2b-user");
  EXPECT_EQ(first[0].header("x-api-key"), std::nullopt);

  click(screen.totalButton());
  settle(screen);
  // The current half does nothing.
  click(screen.totalButton());
  screen.departmentsTabButton().clicked();
  settle(screen);
  screen.departmentsTabButton().clicked();
  // A request that must not be sent cannot be waited for. The round trip gives one a chance to
  // reach the backend before the count is taken: monthly, total and departments make three, and
  // the two repeated clicks add nothing.
  backend.roundTrip();
  settle(screen);
  auto all = gamificationRequests();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].path, kLeaderboard);
  EXPECT_EQ(all[1].query, "type=total");
  EXPECT_EQ(all[2].path, kDepartments);
  // The period is shared by the tabs: "total" was chosen among the colleagues, and the first read
  // of the departments already asks for it.
  EXPECT_EQ(all[2].query, "type=total");
  EXPECT_FALSE(screen.departments().empty());
}

// What the swipe gesture reports, as velocities in pixels a second: only a
// fast, mostly horizontal one switches, and each switch loads once.
TEST_F(RankingScreenTest, AHorizontalSwipeSwitchesTabs) {
  signIn();
  RankingScreen& screen = openLoaded();
  ASSERT_NE(screen.swipeGesture(), nullptr);
  // The cases build on each other, each starting on the tab the previous one left, so their order
  // matters. A negative horizontal speed leads to the departments and a positive one back. The
  // 1000 by 800 swipe has the same horizontal speed as the last case and fails only for its
  // vertical share.
  const struct {
    double vx;
    double vy;
    int tab;
    const char* path;  // the request it sends, if any
  } cases[] = {
      {-1000, 0, RankingScreen::kDepartmentsTab, kDepartments},
      {-1000, 0, RankingScreen::kDepartmentsTab, nullptr},   // already there
      {1000, 800, RankingScreen::kDepartmentsTab, nullptr},  // mostly vertical
      {300, 0, RankingScreen::kDepartmentsTab, nullptr},     // too slow
      {1000, 100, RankingScreen::kCollaboratorsTab, kLeaderboard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vx) + ", " + std::to_string(c.vy));
    const size_t before = gamificationRequests().size();
    // The call is variadic and converts nothing, so the speeds must already be doubles, as the
    // table's fields are, to match the two arguments of the "swipe" signal.
    g_signal_emit_by_name(screen.swipeGesture()->gobj(), "swipe", c.vx, c.vy);
    backend.roundTrip();
    settle(screen);
    EXPECT_EQ(screen.selectedTab(), c.tab);
    const auto after = gamificationRequests();
    // The requests grow from case to case, so the difference is checked: one more where the case
    // names a path, none otherwise.
    ASSERT_EQ(after.size(), before + (c.path ? 1 : 0));
    if (c.path) {
      EXPECT_EQ(after.back().path, c.path);
    }
  }
}

TEST_F(RankingScreenTest, WorksCouncilModeShowsOnlyDepartments) {
  signIn();
  // Set before the page opens, so that its first build and first read already follow the mode.
  setConfig({{"works_council_mode_enabled", true}});
  RankingScreen& screen = openLoaded();
  EXPECT_FALSE(screen.hasTabs());
  EXPECT_FALSE(screen.collaboratorsTabButton().is_visible());
  click(screen.totalButton());
  settle(screen);
  // Asks for the hidden tab from code, past the missing button. The page must ignore it: the two
  // requests counted below are the monthly read on opening and the total read after the click,
  // both for departments.
  screen.selectTab(RankingScreen::kCollaboratorsTab);
  backend.roundTrip();
  settle(screen);
  for (const auto& r : gamificationRequests()) EXPECT_EQ(r.path, kDepartments);
  EXPECT_EQ(gamificationRequests().size(), 2u);
  EXPECT_FALSE(screen.departments().empty());
  EXPECT_TRUE(screen.podium().empty());
}

TEST_F(RankingScreenTest, BrandColourFallsBackToTheThemeSeed) {
  signIn();
  setConfig({{"primary_color", "#12AB34"}});
  RankingScreen& screen = openLoaded();
  // Six hex digits are taken as red, green and blue with full opacity put in front, so "#12AB34"
  // becomes 0xFF12AB34.
  EXPECT_EQ(screen.brandColor(), ui::Color(0xFF12AB34));
  // Among these are one digit too few, a missing hash, eight digits and a letter that is not
  // hexadecimal. The page held a valid colour just before, so keeping the former colour instead of
  // falling back to the seed would also be noticed.
  for (const char* odd : {"#12AB3", "12AB34", "#FF12AB34", "#12AB3G", ""}) {
    SCOPED_TRACE(odd);
    setConfig({{"primary_color", odd}});
    settle(screen);
    EXPECT_EQ(screen.brandColor(), ui::ThemeData::kDefaultSeed);
  }
}

TEST_F(RankingScreenTest, CollaboratorsTable) {
  signIn();
  // What one board should look like. An entry without a value in the podium stands for a place
  // left empty, and rows holds those below the podium.
  struct Case {
    const char* name;
    Json board;
    std::vector<std::optional<int>> podium;  // left to right
    std::vector<std::string> rows;           // "#4 name xp"
  };
  // The winner stands in the middle, with second place at the left and third at the right, hence
  // 2, 1, 3; a single entry fills the middle alone. In the last case the fourth person is the
  // first to become a row, and the blank full name gives way to the user name: "#4 d-login 5 XP".
  std::vector<Case> cases = {
      {"one entry", Json::array({person("a", "Ana", 30, 300)}), {std::nullopt, 1, std::nullopt}, {}},
      {"three entries",
       Json::array({person("a", "Ana", 30, 300), person("b", "Beto", 20, 200), person("c", "Caio", 10, 100)}),
       {2, 1, 3},
       {}},
      {"four entries",
       Json::array({person("a", "Ana", 30, 300), person("b", "Beto", 20, 200), person("c", "Caio", 10, 100),
                    person("d", "   ", 5, 50, "Vendas")}),
       {2, 1, 3},
       {"#4 d-login 5 XP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the leaderboard's reply before the page opens, because opening it is what triggers
    // the read.
    backend.on("GET", kLeaderboard, test::Reply::json(200, Json{{"leaderboard", c.board}, {"userRank", 9}}));
    RankingScreen& screen = openLoaded();
    ASSERT_EQ(screen.podium().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(screen.podium()[i].has_value(), c.podium[i].has_value());
      // Positions are compared where both sides have a place; a place present on one side alone
      // has been reported by the check above, and dereferencing it would be invalid.
      if (screen.podium()[i] && c.podium[i]) {
        EXPECT_EQ(screen.podium()[i]->position, *c.podium[i]);
      }
    }
    std::vector<std::string> rows;
    for (const auto& row : screen.rows()) {
      rows.push_back(row.positionLabel->get_text() + " " + row.name->get_text() + " " + row.xp->get_text());
    }
    EXPECT_EQ(rows, c.rows);
    // The spacer at the end is there even when the podium takes everybody and there are no rows.
    ASSERT_NE(screen.endSpace(), nullptr);
    int height = 0;
    int width = 0;
    screen.endSpace()->get_size_request(width, height);
    EXPECT_EQ(height, 100);
    // Closes this case's page so that the next one starts with a page built from its own board.
    // The screen reference must not be used after this.
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(RankingScreenTest, OwnRowFooterAndTotals) {
  signIn();
  // Five entries leave two below the podium: Duda, and the signed-in learner, whose id matches the
  // last entry. The learner's monthly and total figures, 5 and 950, are far apart so that the
  // change of period shows.
  Json board = Json::array({person("a", "Ana", 30, 300), person("b", "Beto", 20, 200), person("c", "Caio", 10, 100),
                            person("d", "Duda", 8, 80, "Vendas"), person("b2b-user", "Bruno Alves", 5, 950)});
  backend.on("GET", kLeaderboard, test::Reply::json(200, Json{{"leaderboard", board}, {"userRank", 5}, {"userXp", 5}}));
  RankingScreen& screen = openLoaded();
  ASSERT_EQ(screen.rows().size(), 2u);
  const auto& other = screen.rows()[0];
  EXPECT_FALSE(other.own);
  ASSERT_NE(other.congratulate, nullptr);
  EXPECT_EQ(other.congratulate->get_accessible()->get_name(), "Dar Parabéns");
  ASSERT_NE(other.department, nullptr);
  EXPECT_EQ(other.department->get_text(), "Vendas");
  const auto& own = screen.rows()[1];
  EXPECT_TRUE(own.own);
  // Nobody congratulates themselves: the learner's own row is built without the button.
  EXPECT_EQ(own.congratulate, nullptr);
  ASSERT_NE(screen.footerRank(), nullptr);
  EXPECT_EQ(screen.footerRank()->get_text(), "#5");
  EXPECT_EQ(screen.footerXp()->get_text(), "5 XP");
  EXPECT_EQ(screen.footerName()->get_text(), "Bruno Alves");

  // The backend gives the same reply for both periods, so the new figures come from the page
  // reading totalXp instead of monthlyXp.
  click(screen.totalButton());
  settle(screen);
  ASSERT_EQ(screen.rows().size(), 2u);
  // The learner now has the largest total, 950 against 300, and still stands in the second row:
  // the page keeps the backend's order and does not sort.
  EXPECT_EQ(screen.rows()[1].xp->get_text(), "950 XP");
  // Index 1 is the middle place, so this is the winner, Ana.
  EXPECT_EQ(screen.podium()[1]->xp->get_text(), "300 XP");
}

// The own-position bar stays below the list: no row is ever behind it, at
// the top of a long ranking or at its end.
TEST_F(RankingScreenTest, TheOwnPositionBarLiesBelowTheRows) {
  signIn();
  Json board = Json::array();
  // None of these ids is the signed-in account's, so the bar has to be filled from userRank and
  // userXp and not from a row of the list.
  for (int i = 0; i < 15; ++i)
    board.push_back(person("p" + std::to_string(i), "Pessoa " + std::to_string(i), 100 - i, 0));
  backend.on("GET", kLeaderboard,
             test::Reply::json(200, Json{{"leaderboard", board}, {"userRank", 9}, {"userXp", 91}}));
  RankingScreen& screen = openLoaded();
  ASSERT_NE(screen.footerName(), nullptr);
  Gtk::ScrolledWindow* list = screen.collaboratorsScroller();
  ASSERT_NE(list, nullptr);
  // Climbs two levels from the name label to the bar's outer widget. This relies on how the page
  // nests its containers: another box in between would make the test measure the wrong widget.
  Gtk::Widget& bar = *screen.footerName()->get_parent()->get_parent();
  // GTK reports a size of 1 for a widget that has not been laid out, so anything larger means that
  // both have their real height.
  ASSERT_TRUE(test::pumpUntil([&] { return bar.get_allocated_height() > 1 && list->get_allocated_height() > 1; }));
  auto adjustment = list->get_vadjustment();
  ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the ranking is longer than the page";
  // GTK limits an adjustment's value to the upper bound less the page size, so asking for the
  // upper bound itself lands exactly at the end of the list.
  for (double place : {0.0, adjustment->get_upper()}) {
    adjustment->set_value(place);
    test::pumpPending();
    int x = 0, barTop = 0, listTop = 0;
    // Both tops are converted to the page's own coordinates, which makes them comparable. The bar
    // has to begin at or below the list's lower edge and end within the page.
    ASSERT_TRUE(bar.translate_coordinates(screen, 0, 0, x, barTop));
    ASSERT_TRUE(list->translate_coordinates(screen, 0, 0, x, listTop));
    EXPECT_GE(barTop, listTop + list->get_allocated_height()) << place;
    EXPECT_LE(barTop + bar.get_allocated_height(), screen.get_allocated_height()) << place;
  }
}

TEST_F(RankingScreenTest, EmptyRankingShowsItsTextAndNoFooter) {
  signIn();
  // The reply names a rank although the ranking is empty. The footer must stay away all the same,
  // while the period toggle remains so that the other period can be tried.
  backend.on("GET", kLeaderboard, test::Reply::json(200, Json{{"leaderboard", Json::array()}, {"userRank", 3}}));
  RankingScreen& screen = openLoaded();
  ASSERT_NE(screen.emptyLabel(), nullptr);
  EXPECT_EQ(screen.emptyLabel()->get_text(), "Nenhum ranking disponível no momento.");
  EXPECT_EQ(screen.footerRank(), nullptr);
  EXPECT_NE(screen.monthlyButton(), nullptr);
}

// The colleagues' failure shows the holder's text instead of the views; the
// departments' shows a text of its own under the period toggle, with a retry.
TEST_F(RankingScreenTest, AFailedLoadShowsTheRedTextInsteadOfTheViews) {
  signIn();
  backend.on("GET", kLeaderboard, test::Reply::json(500, Json::object()));
  RankingScreen& screen = openLoaded();
  ASSERT_NE(screen.errorLabel(), nullptr);
  EXPECT_EQ(screen.errorLabel()->get_text(), "Erro ao processar dados de ranking.");
  EXPECT_EQ(screen.monthlyButton(), nullptr);

  backend.on("GET", kDepartments, test::Reply::json(500, Json::object()));
  screen.selectTab(RankingScreen::kDepartmentsTab);
  // Waits for the request before settling, as the holder may not have begun loading right after
  // the tab is chosen.
  ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kDepartments).size() >= 1; }));
  settle(screen);
  EXPECT_EQ(screen.errorLabel(), nullptr);
  ASSERT_NE(screen.departmentsFailureLabel(), nullptr);
  EXPECT_EQ(screen.departmentsFailureLabel()->get_text(), "Não foi possível carregar o ranking dos setores.");
  ASSERT_NE(screen.departmentsRetryButton(), nullptr);
  EXPECT_EQ(screen.departmentsRetryButton()->get_label(), "Tentar novamente");
  // A failed read is kept apart from an empty answer: the text for "no departments" must not
  // appear beside the failure.
  EXPECT_EQ(screen.noDepartmentsLabel(), nullptr);
  EXPECT_NE(screen.monthlyButton(), nullptr);
}

// In works-council tenants the departments are the only view: a failed read
// keeps a way to read again, and a failed change of period never shows the
// former period's figures.
TEST_F(RankingScreenTest, WorksCouncilModeRetriesAFailedDepartmentsRead) {
  signIn();
  setConfig({{"works_council_mode_enabled", true}});
  backend.on("GET", kDepartments, test::Reply::json(500, Json::object()));
  RankingScreen& screen = openLoaded();
  ASSERT_NE(screen.departmentsRetryButton(), nullptr);
  EXPECT_TRUE(screen.departments().empty());

  // Resetting the backend drops the replaced reply together with the recorded requests, which is
  // why the retry is counted as the first one below. The sample data has to be installed again for
  // the retry to find anything.
  backend.reset();
  test::installSampleData(backend);
  test::installGamificationSampleData(backend);
  click(screen.departmentsRetryButton());
  ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kDepartments).size() == 1; }));
  settle(screen);
  EXPECT_EQ(screen.departmentsFailureLabel(), nullptr);
  ASSERT_FALSE(screen.departments().empty());

  backend.on("GET", kDepartments, test::Reply::json(500, Json::object()));
  click(screen.totalButton());
  ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kDepartments).size() == 2; }));
  settle(screen);
  EXPECT_EQ(gamificationRequests(kDepartments).back().queryValue("type"), std::optional<std::string>("total"));
  EXPECT_NE(screen.departmentsFailureLabel(), nullptr);
  EXPECT_TRUE(screen.departments().empty());
}

// A podium place's initial sits on a disc of its own inside the medal's
// gradient ring: the ring shows only around it, not through it.
TEST_F(RankingScreenTest, ThePodiumsInitialsSitInsideTheirRings) {
  signIn();
  Json board = Json::array({person("a", "Ana", 30, 300), person("b", "Beto", 20, 200), person("c", "Caio", 10, 100)});
  backend.on("GET", kLeaderboard, test::Reply::json(200, Json{{"leaderboard", board}, {"userRank", 0}, {"userXp", 0}}));
  RankingScreen& screen = openLoaded();
  ASSERT_EQ(screen.podium().size(), 3u);
  for (const auto& place : screen.podium()) {
    // All three places must be filled and have an avatar, which the three-person board provides;
    // the pixels are read from that widget.
    ASSERT_TRUE(place && place->avatar);
    SCOPED_TRACE(place->position);
    Gtk::Widget& ring = *place->avatar;
    const int width = ring.get_allocated_width(), height = ring.get_allocated_height();
    // Keeps the two sample points well apart: at a width of 41 the inner one lies at x = 8, clear
    // of the 3 px band that the outer one at x = 1 falls in.
    ASSERT_GT(width, 40);
    // Draws the widget into an image of its allocated size, so the colours can be read without
    // taking them from the screen.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    gtk_widget_draw(GTK_WIDGET(ring.gobj()), Cairo::Context::create(surface)->cobj());
    // Cairo may still hold drawing back; it has to be flushed before the bytes are read directly.
    surface->flush();
    auto pixel = [&](int x, int y) {
      // ARGB32 is stored as a 32-bit number in the machine's byte order, so on a little-endian
      // machine the bytes run blue, green, red, alpha and the indices 2, 1, 0 give red, green,
      // blue. Rows are found by the stride, which may be wider than four bytes per pixel.
      const unsigned char* at = surface->get_data() + y * surface->get_stride() + x * 4;
      return std::array<int, 3>{at[2], at[1], at[0]};
    };
    // On the ring (its 3 px band at the left), and inside the disc halfway
    // between its edge and the letter.
    const auto band = pixel(1, height / 2);
    const auto disc = pixel(width / 5, height / 2);
    int apart = 0;
    // Adds up the difference in each colour channel. Two colours that differ by 30 in all three
    // come to exactly 90 and still fail, so the disc has to stand out clearly.
    for (int channel = 0; channel < 3; ++channel) apart += std::abs(band[channel] - disc[channel]);
    EXPECT_GT(apart, 90) << "ring " << band[0] << "," << band[1] << "," << band[2] << " disc " << disc[0] << ","
                         << disc[1] << "," << disc[2];
  }
}

// The podium's places rise in, elastic, second, first and third in turn; a
// build during the rise goes on with it, and builds after it leave the
// podium in place.
TEST_F(RankingScreenTest, ThePodiumRisesInOncePerPage) {
  signIn();
  // Animations are a process-wide GTK setting. They are switched on for this test and off again by
  // the destructor, which also runs when an ASSERT returns early.
  struct Animations {
    Animations() { Gtk::Settings::get_default()->property_gtk_enable_animations() = true; }
    ~Animations() { Gtk::Settings::get_default()->property_gtk_enable_animations() = false; }
  } animations;
  // Built from the held ranking in a hidden window, whose frame clock stands
  // still: the entrances wait for their first frame.
  test::await(state().fetchLeaderboard());
  window.hide();
  RankingScreen& screen = open();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.podium().size() == 3 && !screen.body().rebuildPending(); }));
  std::vector<std::optional<ui::EntranceAnimation::Motion>> motions;
  for (const auto& place : screen.podium())
    motions.push_back(place ? ui::EntranceAnimation::motion(*place->widget) : std::nullopt);
  // In the order of the podium from left to right: second place takes 1000 ms, the winner 1200 ms
  // and third place 1400 ms.
  const int durations[] = {1000, 1200, 1400};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(motions[i].has_value());
    EXPECT_EQ(motions[i]->effect, ui::EntranceAnimation::Effect::SlideUp);
    EXPECT_EQ(motions[i]->curve, ui::EntranceAnimation::Curve::Elastic);
    EXPECT_EQ(motions[i]->duration, std::chrono::milliseconds(durations[i]));
  }
  // Shown, the page loads again: the rise goes on through those builds and ends.
  window.show();
  // none_of is true for an empty list, so a podium missing for a moment during a rebuild would
  // pass as finished without the first condition.
  ASSERT_TRUE(test::pumpUntil([&] {
    return !screen.podium().empty() &&
           std::none_of(screen.podium().begin(), screen.podium().end(),
                        [](const auto& place) { return ui::EntranceAnimation::running(*place->widget); });
  }));
  settle(screen);
  click(screen.totalButton());
  ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kLeaderboard).size() == 2; }));
  settle(screen);
  ASSERT_EQ(screen.podium().size(), 3u);
  for (const auto& place : screen.podium()) EXPECT_FALSE(ui::EntranceAnimation::running(*place->widget));
}

TEST_F(RankingScreenTest, Departments) {
  signIn();
  struct Case {
    const char* name;
    Json list;
    std::vector<std::string> names;
    std::vector<std::string> figures;
    std::vector<double> bars;
  };
  // A bar shows the average as a share of the largest one: 50 of 100 gives 0.5. In the second case
  // the largest is 0, and the bars must be 0.0 and not the result of a division by zero. Missing
  // keys are filled in: no department reads "Sem Setor", and a missing average or count is 0. The
  // order is the backend's.
  std::vector<Case> cases = {
      {"half of the largest",
       Json::array({Json{{"department", "Vendas"}, {"averageXp", 50}, {"userCount", 2}}, Json{{"averageXp", 100}}}),
       {"Vendas", "Sem Setor"},
       {"50 XP média (2 colab.)", "100 XP média (0 colab.)"},
       {0.5, 1.0}},
      {"all zero",
       Json::array({Json{{"department", "A"}, {"averageXp", 0}}, Json{{"department", "B"}}}),
       {"A", "B"},
       {"0 XP média (0 colab.)", "0 XP média (0 colab.)"},
       {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", kDepartments, test::Reply::json(200, c.list));
    RankingScreen& screen = openLoaded();
    screen.selectTab(RankingScreen::kDepartmentsTab);
    ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kDepartments).size() >= 1; }));
    settle(screen);
    ASSERT_EQ(screen.departments().size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(screen.departments()[i].name->get_text(), c.names[i]);
      EXPECT_EQ(screen.departments()[i].figures->get_text(), c.figures[i]);
      EXPECT_DOUBLE_EQ(screen.departments()[i].bar->get_value(), c.bars[i]);
    }
    EXPECT_NE(screen.monthlyButton(), nullptr);
    shell->navigator().pop();
    test::pumpPending();
    // Clears this case's reply and the recorded requests, so that the wait in the next turn needs
    // a new departments request and cannot be met by an old one.
    backend.reset();
    test::installSampleData(backend);
    test::installGamificationSampleData(backend);
  }

  backend.on("GET", kDepartments, test::Reply::json(200, Json::array()));
  RankingScreen& screen = openLoaded();
  screen.selectTab(RankingScreen::kDepartmentsTab);
  ASSERT_TRUE(test::pumpUntil([&] { return gamificationRequests(kDepartments).size() >= 1; }));
  settle(screen);
  ASSERT_NE(screen.noDepartmentsLabel(), nullptr);
  EXPECT_EQ(screen.noDepartmentsLabel()->get_text(), "Nenhum dado setorial disponível no momento.");
  // Unlike the empty colleagues' ranking, an empty departments list is shown without the period
  // toggle.
  EXPECT_EQ(screen.monthlyButton(), nullptr);
}

TEST_F(RankingScreenTest, Congratulations) {
  signIn();
  RankingScreen& screen = openLoaded();
  ui::Messenger& messenger = shell->messenger();
  // Only people below the podium are in rows(), so the colleague looked for has to stand fourth or
  // lower in the sample ranking. The iterator points into the page's own rows and must not be used
  // once the page is closed.
  auto gabi = std::find_if(screen.rows().begin(), screen.rows().end(),
                           [](const auto& row) { return row.name->get_text() == "Gabriela Nunes"; });
  ASSERT_NE(gabi, screen.rows().end());
  click(gabi->congratulate);
  ASSERT_TRUE(test::pumpUntil([&] { return messenger.isShowing(); }));
  EXPECT_EQ(messenger.currentText(), "👏 Você deu parabéns para Gabriela Nunes!");
  EXPECT_EQ(messenger.currentBackground(), ui::Color(0xFF2E7D32));
  auto posts = gamificationRequests("/api/gamification/congratulate");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posts[0].body), nlohmann::json({{"recipientId", "b2b-gabi"}}));
  // Waiting for the next message means waiting until one is showing, which the old one would
  // satisfy at once if it were left up.
  messenger.clearSnackBars();

  // A 201 with an approving body still brings the failure text: the page does not take every 2xx
  // reply for a success.
  backend.on("POST", "/api/gamification/congratulate", test::Reply::json(201, Json{{"ok", true}}));
  click(gabi->congratulate);
  ASSERT_TRUE(test::pumpUntil([&] { return messenger.isShowing(); }));
  EXPECT_EQ(messenger.currentText(), "Não foi possível enviar parabéns no momento.");
  EXPECT_EQ(messenger.currentBackground(), ui::Color(0xFFC62828));
  messenger.clearSnackBars();

  // A reply after the page closed shows nothing.
  backend.on("POST", "/api/gamification/congratulate", test::Reply::never());
  // waitForRequests takes a total, so the count is noted before the click and one more is waited
  // for. The page is then closed with its request surely at the backend and the reply held back.
  std::size_t before = backend.requestCount();
  click(gabi->congratulate);
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  shell->navigator().pop();
  test::pumpPending();
  backend.answerHeld(test::Reply::json(200, Json::object()));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(messenger.isShowing());
}

// The congratulation belongs to the holder, not the page: closed meanwhile,
// its request still runs to its end (here the deadline of a held reply).
TEST_F(RankingScreenTest, ACongratulationOutlivesItsPage) {
  signIn();
  // A separate clock for the HTTP client's deadlines, so that moving it leaves the shell's clock
  // where it is.
  async::FakeClock requestClock;
  http::Client::setDefaultClock(&requestClock);
  // Declared after the clock and therefore destroyed before it, so the client's default never
  // points to a clock that is gone, even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { http::Client::setDefaultClock(nullptr); }
  } restore;
  RankingScreen& screen = openLoaded();
  auto gabi = std::find_if(screen.rows().begin(), screen.rows().end(),
                           [](const auto& row) { return row.name->get_text() == "Gabriela Nunes"; });
  ASSERT_NE(gabi, screen.rows().end());
  backend.on("POST", "/api/gamification/congratulate", test::Reply::never());
  const std::size_t before = backend.requestCount();
  click(gabi->congratulate);
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  shell->navigator().pop();
  test::pumpPending();
  // The request has reached the backend by now, so its deadline lies within this step. Moving the
  // clock before the click would leave the deadline in the future, and the held reply would never
  // time out.
  requestClock.advance(http::Request::kDefaultTimeout);
  // With the page closed there is nothing on screen to look at; the holder's log line is the sign
  // that the request ran to its end.
  ASSERT_TRUE(test::pumpUntil([&] {
    return logs.contains("Error congratulating colleague: O servidor não respondeu a tempo.");
  })) << logs.joined();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(RankingScreenTest, TheNextUserStartsOnTheSpinner) {
  signIn();
  {
    RankingScreen& screen = openLoaded();
    ASSERT_FALSE(screen.rows().empty());
    shell->navigator().pop();
    test::pumpPending();
  }
  // Signing out has to empty the shared holder. Otherwise the next account would open the page on
  // the former one's ranking instead of the spinner.
  test::await(auth().logout());
  signIn("carla@acme.demo");
  // Holding the reply keeps the page in its loading state for as long as the checks below need.
  backend.on("GET", kLeaderboard, test::Reply::never());
  std::size_t before = backend.requestCount();
  RankingScreen& screen = open();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  ASSERT_TRUE(test::pumpUntil([&] { return !screen.body().rebuildPending() && state().isLoading(); }));
  EXPECT_TRUE(screen.showsSpinner());
  EXPECT_EQ(screen.footerRank(), nullptr);
  EXPECT_TRUE(screen.podium().empty());
  EXPECT_TRUE(screen.rows().empty());
  backend.answerHeld(test::Reply::json(
      200, Json{{"leaderboard", Json::array({person("a", "Ana", 3, 3)})}, {"userRank", 2}, {"userXp", 1}}));
  // The footer needs a rank from the reply, so its appearance shows that the answer has been both
  // stored and drawn.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.footerRank() != nullptr; }));
  EXPECT_EQ(screen.footerRank()->get_text(), "#2");
  // The ranking sent contains nobody but Ana, so this name comes from the signed-in account and
  // not from the list.
  EXPECT_EQ(screen.footerName()->get_text(), "Carla Mendes");
}

TEST_F(RankingScreenTest, ClosingDuringTheLoadLetsTheSharedHolderFinishIt) {
  signIn();
  backend.on("GET", kLeaderboard, test::Reply::never());
  const std::size_t before = backend.requestCount();
  // The returned reference is dropped on purpose: the page is closed below, and the rest of the
  // test looks at the holder.
  open();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  ASSERT_TRUE(test::pumpUntil([&] { return state().isLoading(); }));
  shell->navigator().pop();
  test::pumpPending();
  backend.answerHeld(test::Reply::json(
      200, Json{{"leaderboard", Json::array({person("a", "Ana", 3, 3)})}, {"userRank", 2}, {"userXp", 1}}));
  // The holder outlives the page: its flag must not stay set for the next one.
  ASSERT_TRUE(test::pumpUntil([&] { return !state().isLoading(); }));
  // The answer is stored although no page was there to receive it, so the rank from the late reply
  // is held for the next page.
  EXPECT_EQ(state().userRank(), 2);
}

TEST_F(RankingScreenTest, OnlyTheFirstRowsAreMadeForALongRanking) {
  signIn();
  Json board = Json::array();
  for (int i = 0; i < 500; ++i)
    board.push_back(person("p" + std::to_string(i), "Pessoa " + std::to_string(i), 500 - i, 0));
  backend.on("GET", kLeaderboard, test::Reply::json(200, Json{{"leaderboard", board}, {"userRank", 0}}));
  RankingScreen& screen = openLoaded();
  // Rows are made in batches as the list is scrolled. After the first load at most three batches
  // may exist, against the 497 rows that 500 entries leave below the podium.
  EXPECT_LE(screen.rows().size(), 3 * RankingScreen::kRowBatch);
  auto adjustment = screen.collaboratorsScroller()->get_vadjustment();
  std::size_t made = screen.rows().size();
  // Scrolled to the end again at each turn: the list's height settles only
  // after its first layouts.
  ASSERT_TRUE(test::pumpUntil([&] {
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    return screen.rows().size() > made;
  }));
  // The podium takes the first three places, so the last of n rows is number n + 3: with 20 rows
  // it reads "#23". This shows that numbering carries on across batches without a gap or a repeat.
  EXPECT_EQ(screen.rows().back().positionLabel->get_text(), "#" + std::to_string(screen.rows().size() + 3));
}

}  // namespace
}  // namespace quorlen::app
