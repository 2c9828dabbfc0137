/*
 * Drives the root view from start-up to its home page and checks what a user would see: phase,
 * window title, colours, language and the screen chosen. The usual course is to script the
 * discovery reply, seed the preferences or sign in, call start(), then wait for a phase before
 * looking at widgets. That order matters, because start-up works from the stored state and the
 * scripted reply. Backend, clock, logs and title list belong to the fixture, so counts taken late
 * in a test include its earlier steps. Several tests keep page addresses to prove that an update
 * happened in place.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/login_screen.h"
#include "app/account/profile_screen.h"
#include "app/console/management_screen.h"
#include "app/core/app_settings.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/root/global_navigation.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/lti_player_screen.h"
#include "platform/ui/navigation/route_aware.h"
#include "tests/backend/sample_data.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using Phase = TamsyApp::Phase;
using test::Reply;

// Builds the body of a successful discovery for the "default" company with the "social" model,
// leaving the name and the colour to the caller. The colour goes in as given, so a test can also
// send one that cannot be parsed.
nlohmann::ordered_json discovered(const std::string& appName, const std::string& color) {
  nlohmann::ordered_json reply;
  reply["config"] = {{"app_name", appName}, {"model", "social"}, {"primary_color", color}};
  reply["company_id"] = "default";
  return reply;
}

// The configuration a home screen was built with, when it takes one.
std::optional<AppConfig> configOf(Gtk::Widget* screen) {
  // Tries the screen types that expose a configuration. Other screens, such as ManagementScreen,
  // give nullopt, and so does a null pointer, since dynamic_cast of null yields null.
  if (auto* login = dynamic_cast<LoginScreen*>(screen)) return login->config();
  if (auto* feed = dynamic_cast<VideoFeedScreen*>(screen)) return feed->config();
  if (auto* profile = dynamic_cast<ProfileScreen*>(screen)) return profile->config();
  return std::nullopt;
}

// Takes one discovery through a timeout and a successful second attempt, moving the fake clock by
// hand, and checks that the splash outlasts the failed attempt.
TEST_F(RootViewTest, SplashStaysUntilTheStartUpTasksHaveFinished) {
  // The replies are used in order: the first request hangs, the second gets the configuration.
  backend.onSequence("GET", "/auth/discover",
                     {Reply::never(), Reply::json(200, discovered("Quorlen Social", "#00B0FF"))});
  start();
  ASSERT_EQ(app->phase(), Phase::Splash);
  EXPECT_EQ(app->splash()->message().get_text(), "Carregando o Quorlen...");
  EXPECT_TRUE(app->theme().isDark());
  EXPECT_EQ(computedBackground(*app->splash()), ui::Color(0xFF000000));

  // The first attempt gets no answer until its 15-second limit.
  ASSERT_TRUE(backend.waitForRequests(1));
  // Gives a reply the chance to come in, so the splash seen next is there because nothing was
  // answered and not because the test looked too early.
  backend.roundTrip();
  EXPECT_EQ(app->phase(), Phase::Splash);
  // The request was awaited above so that these 15 seconds count against an attempt already under
  // way.
  clock.advance(15s);
  ASSERT_TRUE(test::pumpUntil([&] { return loggedSinceMark("❌ Discovery Error (Attempt 1/3)"); }));
  // Work queued by the failure runs first, so a wrong move to another phase would show in the next
  // check.
  test::pumpPending();
  EXPECT_EQ(app->phase(), Phase::Splash);

  // This second is the wait between the first and second attempts; the second request goes out
  // once it has passed.
  clock.advance(1s);
  ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
  EXPECT_EQ(backend.requestCount(), 2u);
  EXPECT_EQ(app->splash(), nullptr);
  // Exactly two titles: the failed attempt added none, as an error page would have.
  EXPECT_EQ(titles, (std::vector<std::string>{"Quorlen", "Quorlen Social"}));
  // The seed is the tenant's "#00B0FF" with full opacity put in front: FF followed by 00B0FF.
  EXPECT_EQ(app->theme().seed(), ui::Color(0xFF00B0FF));
}

// Counts requests over two rounds of failure and one recovery: 3, then 6, then 1 after the backend
// has been reset.
TEST_F(RootViewTest, ThreeFailedDiscoveriesOfATenantShowTheErrorPageAndRetryStartsOver) {
  backend.on("GET", "/auth/discover", Reply::json(503, {{"error", "starting"}}));
  // A stored key makes this a tenant's start. Without one the same failures lead to the default
  // configuration, as the public tenant's test below shows, so the key must be in place before
  // start().
  test::await(preferences().setString("api_key", kB2bKey));
  start();
  answerThreeBusyDiscoveries();
  ASSERT_TRUE(waitForPhase(Phase::ConnectionError));
  EXPECT_EQ(backend.requestCount(), 3u);
  ConnectionErrorPage* page = app->errorPage();
  EXPECT_EQ(page->heading().get_text(), "Erro de Ligação");
  EXPECT_EQ(page->message().get_text(),
            "Não foi possível conectar ao servidor para carregar a configuração da empresa. O servidor pode estar a "
            "iniciar (Cold Start).");
  EXPECT_EQ(page->retryButton().get_label(), "Tentar Novamente");
  EXPECT_TRUE(app->theme().isDark());
  EXPECT_EQ(computedBackground(*page), ui::Color(0xFF000000));

  // Still down: the splash, three new attempts, the error page again.
  page->retryButton().clicked();
  // The new round has to be under way before the helper answers it and moves the clock.
  ASSERT_TRUE(waitForPhase(Phase::Splash));
  answerThreeBusyDiscoveries();
  ASSERT_TRUE(waitForPhase(Phase::ConnectionError));
  EXPECT_EQ(backend.requestCount(), 6u);

  // Removes the 503 reply and restarts the request count, which is why a single request is
  // expected below. The demo data must be installed again afterwards, or the retry would have no
  // tenant to find.
  backend.reset();
  test::installSampleData(backend);
  app->errorPage()->retryButton().clicked();
  ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
  EXPECT_EQ(backend.requestCount(), 1u);
  EXPECT_EQ(homeScreenName(), "LoginScreen");
  // A discovery that answers before the next frame skips the last splash.
  std::vector<std::string> expected = {"Quorlen", "Quorlen - Erro de Conexão", "Quorlen", "Quorlen - Erro de Conexão"};
  // Six titles mean the last splash was drawn, five that it was skipped; both are accepted. The
  // title list itself decides which of the two sequences it is compared with.
  if (titles.size() == 6) expected.push_back("Quorlen");
  expected.push_back("Acme Academy");
  EXPECT_EQ(titles, expected);
}

// With no key stored, three failed attempts end in the themed application and not on the error
// page.
TEST_F(RootViewTest, FailedDiscoveryOfThePublicTenantOpensTheDefaultConfiguration) {
  backend.on("GET", "/auth/discover", Reply::empty(500));
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
  EXPECT_EQ(backend.requestCount(), 3u);
  // A visit to the error page would have added its own title here, so the single entry shows that
  // it was passed over.
  EXPECT_EQ(titles, (std::vector<std::string>{"Quorlen"}));
  EXPECT_EQ(app->theme().seed(), ui::Color(0xFFFF0050));
  EXPECT_EQ(homeScreenName(), "OnboardingScreen");
}

// Runs start-up once per row and compares the class of the home screen. Stores are renewed for
// each row while the backend with its accounts stays.
TEST_F(RootViewTest, HomeScreenFollowsSessionRoleAndBusinessModel) {
  struct Case {
    std::optional<std::string> email;
    bool onboarded;
    // The tenant in use at start (for an operator, one they switched to).
    std::optional<std::string> tenantKey;
    StartQuery query;
    std::string screen;
  };
  // Rows are best read in pairs. The first and third differ in the tenant key alone, which turns
  // onboarding into sign-in. Ana's two rows differ in the start query alone: with a video id and
  // an LTI token the player takes the place of her feed.
  const std::vector<Case> cases = {
      {std::nullopt, false, std::nullopt, {}, "OnboardingScreen"},
      {std::nullopt, true, std::nullopt, {}, "LoginScreen"},
      {std::nullopt, false, kB2bKey, {}, "LoginScreen"},
      {"ana@quorlen.demo", true, std::nullopt, {}, "VideoFeedScreen"},
      {"marcos@quorlen.demo", true, std::nullopt, {}, "VideoFeedScreen"},
      {"admin@quorlen.demo", true, std::nullopt, {}, "ManagementScreen"},
      {"bruno@acme.demo", false, std::nullopt, {}, "ProfileScreen"},
      {"carla@acme.demo", false, std::nullopt, {}, "ProfileScreen"},
      {"diego@acme.demo", false, kB2bKey, {}, "ManagementScreen"},
      {"nina@chefclub.demo", true, std::nullopt, {}, "VideoFeedScreen"},
      {"otavio@chefclub.demo", true, std::nullopt, {}, "VideoFeedScreen"},
      {"ana@quorlen.demo", true, std::nullopt, {{"videoId", "v7"}, {"ltiToken", "lti-1"}}, "LtiPlayerScreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email.value_or("nobody") + (c.onboarded ? ", onboarded" : "") + (c.query.empty() ? "" : ", LMS"));
    // Drops the session, onboarding flag and tenant key of the previous row, which would otherwise
    // decide this row's screen too.
    resetLocator();
    if (c.onboarded) test::await(preferences().setBool("onboarding_completed", true));
    auto hub = sl().get<services::AuthService>();
    if (c.email) {
      ASSERT_EQ(test::await(hub->login(*c.email, kPassword)), std::nullopt);
    }
    // Comes after the sign-in, so that the tenant is one chosen by a user who already has a
    // session.
    if (c.tenantKey) test::await(hub->setTenant(*c.tenantKey));
    start(c.query);
    ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
    EXPECT_EQ(homeScreenName(), c.screen);
    Gtk::Widget* screen = homeScreen();
    ASSERT_NE(screen, nullptr);
    // The right class is not enough: in GTK a widget is drawable when it is both visible and
    // mapped.
    EXPECT_TRUE(screen->get_is_drawable());
    if (auto* console = dynamic_cast<ManagementScreen*>(screen)) {
      EXPECT_EQ(console->initialTab(), "tabObservability");
    }
    if (auto* profile = dynamic_cast<ProfileScreen*>(screen)) {
      EXPECT_EQ(profile->userId(), std::nullopt);
      // The rows that end here store no tenant key, so the company's name must have come with the
      // sign-in.
      EXPECT_EQ(profile->config().appName(), "Acme Academy");
    }
    if (auto* player = dynamic_cast<LtiPlayerScreen*>(screen)) {
      EXPECT_EQ(player->videoId(), "v7");
      EXPECT_EQ(player->ltiToken(), "lti-1");
    }
  }
}

TEST_F(RootViewTest, ANewConfigurationRoutesTheHomePageAgainInPlace) {
  test::await(preferences().setBool("onboarding_completed", true));
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed));
  ASSERT_EQ(homeScreenName(), "LoginScreen");
  ui::Navigator& navigator = app->shell()->navigator();
  // Kept to compare addresses later: the router has to change its screen inside this page, not
  // have the page replaced.
  Gtk::Widget* home = &navigator.routeAt(0).page();

  // Signing in gives the effective configuration the user's own.
  ASSERT_EQ(test::await(sl().get<services::AuthService>()->login("nina@chefclub.demo", kPassword)), std::nullopt);
  ASSERT_TRUE(test::pumpUntil([&] { return homeScreenName() == "VideoFeedScreen"; }));
  EXPECT_EQ(&navigator.routeAt(0).page(), home);
  EXPECT_EQ(navigator.depth(), 1u);
  EXPECT_EQ(app->title(), "Chef Club");
  EXPECT_EQ(app->theme().seed(), ui::Color(0xFFFF8A00));
}

// Changes the tenant while a details page lies above the home page. The home screen must take up
// the new configuration, while both routes keep their pages.
TEST_F(RootViewTest, ANewTenantConfigurationReachesTheHomeScreenAndKeepsThePagesAbove) {
  struct Case {
    std::optional<std::string> email;
    std::string screen;
    std::string tenantKey;
    // The tenant's new configuration; none: as the demo backend has it.
    std::optional<nlohmann::ordered_json> rediscovered;
    std::string appName;
    // A screen built without a configuration stays as it is.
    bool sameScreen;
  };
  // Builds a tenant's discovery reply with its key and company id, so that the changed
  // configuration still belongs to the tenant being selected.
  auto changed = [](const char* appName, const char* model, const char* key, const char* companyId) {
    nlohmann::ordered_json reply;
    reply["config"] = {{"app_name", appName}, {"model", model}, {"primary_color", "#00B0FF"}, {"api_key", key}};
    reply["company_id"] = companyId;
    return reply;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "LoginScreen", kB2bKey, std::nullopt, "Acme Academy", false},
      {"nina@chefclub.demo", "VideoFeedScreen", "DEMO_NICHE_CHEF_KEY",
       changed("Chef Club Pro", "niche", "DEMO_NICHE_CHEF_KEY", "company-chef"), "Chef Club Pro", false},
      {"bruno@acme.demo", "ProfileScreen", kB2bKey, changed("Acme Campus", "b2b", kB2bKey, "company-acme"),
       "Acme Campus", false},
      {"admin@quorlen.demo", "ManagementScreen", kB2bKey, std::nullopt, "Acme Academy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // A row may override the discovery reply; without this reset the next row would start with the
    // former tenant's configuration.
    backend.reset();
    test::installSampleData(backend);
    resetLocator();
    test::await(preferences().setBool("onboarding_completed", true));
    auto hub = sl().get<services::AuthService>();
    if (c.email) {
      ASSERT_EQ(test::await(hub->login(*c.email, kPassword)), std::nullopt);
    }
    start();
    ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
    ASSERT_EQ(homeScreenName(), c.screen);
    ui::Navigator& navigator = app->shell()->navigator();
    Gtk::Widget* home = &navigator.routeAt(0).page();
    Gtk::Widget* before = homeScreen();
    navigator.push(std::make_unique<Gtk::Label>("Detalhes"), ui::RouteSettings{"details", {}});
    Gtk::Widget* details = &navigator.top()->page();

    // Set after start-up, so the home screen is first built with the demo configuration and
    // setTenant() then brings a different one.
    if (c.rediscovered) backend.on("GET", "/auth/discover", Reply::json(200, *c.rediscovered));
    test::await(hub->setTenant(c.tenantKey));
    // Switching tenant must neither end a session nor create one; otherwise the screen could
    // change for that reason instead.
    ASSERT_EQ(hub->isAuthenticated(), c.email.has_value());
    ASSERT_TRUE(test::pumpUntil([&] { return app->title() == c.appName; }, 120s)) << logs.joined();
    // The title may change before the router has finished, so pending work runs before the screens
    // are compared.
    test::pumpPending();

    EXPECT_EQ(homeScreenName(), c.screen);
    // The old screen may be gone by now, so its pointer is compared and not dereferenced.
    EXPECT_EQ(homeScreen() == before, c.sameScreen);
    if (!c.sameScreen) {
      ASSERT_TRUE(configOf(homeScreen()));
      // Compares the whole configuration with the service's current value, which also catches a
      // screen that took over the name but kept other old fields.
      EXPECT_EQ(*configOf(homeScreen()), hub->configNotifier().value());
      EXPECT_EQ(configOf(homeScreen())->appName(), c.appName);
    }
    ASSERT_EQ(navigator.depth(), 2u);
    EXPECT_EQ(&navigator.routeAt(0).page(), home);
    EXPECT_EQ(&navigator.top()->page(), details);
  }
}

// Stores the language with the account, starts again with empty local stores, and signs in through
// the form. English can then have come from the account alone.
TEST_F(RootViewTest, SigningInShowsTheUsersPreferredLanguage) {
  {
    // Nina chose English on another device.
    auto hub = sl().get<services::AuthService>();
    ASSERT_EQ(test::await(hub->login("nina@chefclub.demo", kPassword)), std::nullopt);
    services::AuthService::ProfileUpdate update;
    update.preferredLanguage = "en";
    ASSERT_EQ(test::await(hub->updateProfile(std::move(update))), std::nullopt);
  }
  // The backend keeps Nina's profile, but her session and any locally stored language are left
  // behind.
  resetLocator();
  test::await(preferences().setBool("onboarding_completed", true));
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed)) << logs.joined();
  auto* login = dynamic_cast<LoginScreen*>(homeScreen());
  ASSERT_NE(login, nullptr);
  ASSERT_EQ(app->locale(), Locale("pt"));

  // The sign-in changes the configuration, so the router replaces the sign-in
  // page while the language is still being stored.
  login->emailEntry().set_text("nina@chefclub.demo");
  login->passwordEntry().set_text(kPassword);
  login->signInButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return homeScreenName() == "VideoFeedScreen"; }, 120s)) << logs.joined();
  // Waited for separately from the screen, since the language can arrive after the router has
  // already moved on.
  ASSERT_TRUE(test::pumpUntil([&] { return app->locale() == Locale("en"); }, 120s)) << logs.joined();
  ASSERT_NE(LocalizationScope::of(*homeScreen()), nullptr);
  EXPECT_EQ(LocalizationScope::of(*homeScreen())->locale(), Locale("en"));
  EXPECT_EQ(preferences().getString(LanguageProvider::kLanguageKey), "en");
  EXPECT_EQ(app->shell()->navigator().depth(), 1u);
  EXPECT_EQ(app->title(), "Chef Club");
}

// Toggles brightness and then language on a running application with two pages open, and checks
// that shell and pages are the same objects afterwards.
TEST_F(RootViewTest, ThemeAndLanguageChangesRestyleInPlaceAndKeepThePages) {
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed));
  // No stored choice: dark, Portuguese.
  EXPECT_TRUE(app->theme().isDark());
  EXPECT_EQ(app->locale(), Locale("pt"));
  ui::Navigator* navigator = globalNavigatorKey().navigator();
  ASSERT_EQ(navigator, &app->shell()->navigator());
  navigator->push(std::make_unique<Gtk::Label>("Detalhes"), ui::RouteSettings{"details", {}});
  ui::AppShell* shell = app->shell();
  Gtk::Widget* home = &navigator->routeAt(0).page();
  Gtk::Widget* details = &navigator->top()->page();
  EXPECT_TRUE(test::pumpUntil([&] { return computedBackground(window) == ui::Color(0xFF000000); }, 2s));

  test::await(ui::StateScope::read<ThemeProvider>(*app).toggleTheme());
  ASSERT_TRUE(test::pumpUntil([&] { return !app->theme().isDark(); }));
  // Polled because the theme object can change before the window's computed style has caught up.
  EXPECT_TRUE(test::pumpUntil([&] { return computedBackground(window) == ui::Color(0xFFF4F6FA); }, 2s));

  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  ASSERT_TRUE(test::pumpUntil([&] { return app->locale() == Locale("en"); }));
  // The details page was pushed before the switch, so this shows that the new language reaches
  // pages already open.
  ASSERT_NE(LocalizationScope::of(*details), nullptr);
  EXPECT_EQ(LocalizationScope::of(*details)->locale(), Locale("en"));

  EXPECT_EQ(app->shell(), shell);
  ASSERT_EQ(navigator->depth(), 2u);
  EXPECT_EQ(&navigator->routeAt(0).page(), home);
  EXPECT_EQ(&navigator->top()->page(), details);
  // Going from dark to light leaves the seed colour alone.
  EXPECT_EQ(app->theme().seed(), ui::Color(0xFFFF0050));
}

// Checks the colour parsing directly, then once through a real start. A readable colour is "#" and
// six hex digits in either case: "#1e5eff" gives 0xFF1E5EFF, while "FF0050" lacks the sign and
// "#FF005" is a digit short, so both give the default.
TEST_F(RootViewTest, TenantColourGivesTheSeedAndAnUnreadableOneTheDefault) {
  struct Case {
    std::string color;
    ui::Color seed;
  };
  const std::vector<Case> cases = {
      {"#FF0050", ui::Color(0xFFFF0050)},      {"#1e5eff", ui::Color(0xFF1E5EFF)},
      {"rosa", ui::ThemeData::kDefaultSeed},   {"FF0050", ui::ThemeData::kDefaultSeed},
      {"#FF005", ui::ThemeData::kDefaultSeed}, {"", ui::ThemeData::kDefaultSeed},
  };
  for (const auto& c : cases) {
    AppConfig::Fields fields;
    fields.primaryColor = c.color;
    EXPECT_EQ(TamsyApp::seedColorFor(AppConfig(fields)), c.seed) << c.color;
  }

  // A bad colour must cost the tenant its colour and nothing else: the name from the same reply is
  // still used.
  backend.on("GET", "/auth/discover", Reply::json(200, discovered("Rosa Academy", "rosa")));
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed));
  EXPECT_EQ(app->theme().seed(), ui::ThemeData::kDefaultSeed);
  EXPECT_EQ(app->title(), "Rosa Academy");
  EXPECT_EQ(homeScreenName(), "OnboardingScreen");
}

// Counts log lines through the home page's push, a second push and a pop (1, 2, 3), while a
// watcher on the home route counts being covered and uncovered.
TEST_F(RootViewTest, EveryPushAndPopIsLoggedAfterItsFrameAndReachesRouteAwarePages) {
  struct Watcher : ui::RouteAware {
    void didPushNext() override { ++covered; }
    void didPopNext() override { ++uncovered; }
    int covered = 0;
    int uncovered = 0;
  } watcher;
  const std::string signedOut = "👀 WebUrlCleanupObserver: isAuthenticated=false";
  start();
  ASSERT_TRUE(waitForPhase(Phase::Themed));
  ASSERT_TRUE(test::pumpUntil([&] { return countLogged(signedOut) == 1; })) << "the home page's push";
  ui::Navigator& navigator = app->shell()->navigator();
  // Subscribed after the home page's own push was logged, so the watcher's counts come from the
  // details page alone.
  routeObserver().subscribe(watcher, navigator.routeAt(0));

  navigator.push(std::make_unique<Gtk::Label>("Detalhes"), ui::RouteSettings{"details", {}});
  // Still one right after the push: the line is written later, once the event loop has run.
  EXPECT_EQ(countLogged(signedOut), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return countLogged(signedOut) == 2; }));
  EXPECT_EQ(watcher.covered, 1);
  navigator.pop();
  ASSERT_TRUE(test::pumpUntil([&] { return countLogged(signedOut) == 3; }));
  EXPECT_EQ(watcher.uncovered, 1);
  // The watcher is a local object, so the observer has to let go of it before the test returns.
  routeObserver().unsubscribe(watcher);

  ASSERT_EQ(test::await(sl().get<services::AuthService>()->login("ana@quorlen.demo", kPassword)), std::nullopt);
  navigator.push(std::make_unique<Gtk::Label>("Perfil"), ui::RouteSettings{"profile", {}});
  EXPECT_TRUE(test::pumpUntil([&] { return countLogged("👀 WebUrlCleanupObserver: isAuthenticated=true") == 1; }));
  // Searches the full captured log, sign-in included: the public tenant's key must not appear in
  // it.
  EXPECT_EQ(logs.joined().find(AppSettings::current().publicTenantKey), std::string::npos);
}

}  // namespace
}  // namespace quorlen::app
