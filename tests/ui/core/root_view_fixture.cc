/*
 * Runs the whole application inside a test window against a local sample backend, with in-memory
 * or fake services in place of the desktop's own. Construction loads the sample data, points the
 * environment at the backend and fills the service locator; start() then builds the app on top of
 * that locator and shows it. Tests follow progress by pumping the main loop until a phase or log
 * line appears, then inspect the widget tree. Teardown runs in the opposite direction: the app
 * goes first, then outstanding tasks, then the locator.
 */
#include "tests/ui/core/root_view_fixture.h"

#include "app/account/login_screen.h"
#include "app/account/onboarding_screen.h"
#include "app/account/profile_screen.h"
#include "app/console/management_screen.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/root/placeholder_screen.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/lti_player_screen.h"
#include "app/shell/auth_wrapper.h"
#include "app/shell/home_page.h"
#include "app/shell/main.h"
#include "app/shell/setup_locator.h"
#include "app/shell/state_holder_scope.h"
#include "tests/backend/sample_data.h"

namespace quorlen::app {

RootViewTest::RootViewTest() {
  test::installSampleData(backend);
  // Set before resetLocator() so the backend address is already in place when setupLocator() runs.
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  window.set_default_size(800, 600);
  resetLocator();
}

RootViewTest::~RootViewTest() {
  stop();
  test::settleFreeRunningTasks();
  sl().reset();
  DotEnv::instance().reset({});
}

// Gives a test a fresh set of services. Any running app is stopped and loose tasks are settled
// before the locator is emptied, so neither is still at work while its services are replaced.
// Preferences start in a new temporary directory, so nothing saved earlier carries over; call
// start() again afterwards to get an app.
void RootViewTest::resetLocator() {
  stop();
  test::settleFreeRunningTasks();
  sl().reset();
  dir_ = std::make_unique<test::TempDir>();
  secure_ = std::make_shared<storage::MemorySecureStore>(clock);
  notifier_ = std::make_shared<services::FakeDesktopNotifier>();
  LocatorOptions options;
  options.secureStore = secure_;
  // The locator gets a pointer to the fixture's own clock, the one answerThreeBusyDiscoveries()
  // advances.
  options.clock = &clock;
  options.preferencesFile = dir_->path() / "preferences.json";
  options.desktopNotifier = notifier_;
  options.playerFactory = playerFactory;
  setupLocator(std::move(options));
}

void RootViewTest::start(StartQuery query) {
  stop();
  titles.clear();
  app = std::make_unique<TamsyApp>(
      runStartupTasks(), createStateHolderScope(), [this](const std::string& title) { titles.push_back(title); },
      std::move(query));
  window.add(*app);
  window.show_all();
  test::pumpPending();
}

// Does nothing when no app is running, so it can be called repeatedly. The widget is taken out of
// the window before it is destroyed, and the final pump handles events still queued by the
// removal.
void RootViewTest::stop() {
  if (!app) return;
  window.remove();
  app.reset();
  test::pumpPending();
}

storage::PreferencesStore& RootViewTest::preferences() { return *sl().get<storage::PreferencesStore>(); }

// Needs a prior start(), since app is dereferenced unchecked. Matching the phase alone is not
// enough: the content for it must also exist and be visible.
bool RootViewTest::waitForPhase(TamsyApp::Phase phase, std::chrono::milliseconds timeout) {
  // A build is due on the next idle after the change that asked for it.
  return test::pumpUntil([&] { return app->phase() == phase && app->content() && app->content()->get_visible(); },
                         timeout);
}

bool RootViewTest::loggedSinceMark(const std::string& text) const {
  auto lines = logs.lines();
  for (size_t i = mark_; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

// Counts matching lines over the whole log, ignoring the mark; a line holding the text twice
// counts once.
size_t RootViewTest::countLogged(const std::string& text) const {
  size_t count = 0;
  for (const auto& line : logs.lines()) count += line.find(text) != std::string::npos;
  return count;
}

// Each busy message must be logged before the clock moves, by 1, 2 and then 3 seconds, 6 in total.
// A failed ASSERT returns from this function only, so the caller carries on.
void RootViewTest::answerThreeBusyDiscoveries() {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string busy = "⏳ Backend DB initializing (Attempt " + std::to_string(attempt) + "/3)...";
    ASSERT_TRUE(test::pumpUntil([&] { return loggedSinceMark(busy); })) << logs.joined();
    clock.advance(std::chrono::seconds(attempt));
  }
  mark();
}

// Looks at the bottom route of the navigator, so pages pushed above it don't affect the result. An
// AuthWrapper is unwrapped to the screen it currently shows.
Gtk::Widget* RootViewTest::homeScreen() const {
  if (!app || !app->shell() || app->shell()->navigator().depth() == 0) return nullptr;
  auto* home = dynamic_cast<HomePage*>(&app->shell()->navigator().routeAt(0).page());
  if (!home) return nullptr;
  Gtk::Widget* content = home->content();
  if (auto* router = dynamic_cast<AuthWrapper*>(content)) content = router->screen();
  return content;
}

std::string RootViewTest::homeScreenName() const {
  Gtk::Widget* home = homeScreen();
  if (dynamic_cast<LoginScreen*>(home)) return "LoginScreen";
  if (dynamic_cast<VideoFeedScreen*>(home)) return "VideoFeedScreen";
  if (dynamic_cast<ProfileScreen*>(home)) return "ProfileScreen";
  if (dynamic_cast<OnboardingScreen*>(home)) return "OnboardingScreen";
  if (dynamic_cast<LtiPlayerScreen*>(home)) return "LtiPlayerScreen";
  if (dynamic_cast<ManagementScreen*>(home)) return "ManagementScreen";
  auto* screen = dynamic_cast<PlaceholderScreen*>(home);
  // A null or unrecognised home fails every cast and yields an empty string.
  return screen ? screen->screenName() : "";
}

ui::Color computedBackground(Gtk::Widget& widget) {
  GdkRGBA* rgba = nullptr;
  auto* context = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get(context, gtk_style_context_get_state(context), "background-color", &rgba, nullptr);
  // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
  auto channel = [](double value) { return int(value * 255 + 0.5); };
  ui::Color color =
      ui::Color::fromArgb(channel(rgba->alpha), channel(rgba->red), channel(rgba->green), channel(rgba->blue));
  // gtk_style_context_get() hands back an allocated copy, which the caller must free.
  gdk_rgba_free(rgba);
  return color;
}

}  // namespace quorlen::app
