/*
 * Builds a shown window with the app shell inside it, wired to a test backend, and takes it apart
 * again after each test. The constructor works in order of need: backend data and settings, then
 * the service locator, then the state scope whose factories draw on the locator, then the shell
 * and window. The helpers set backend routes, run provider tasks to completion, and read results
 * back from the recorded requests or from the widget tree.
 */
#include "tests/ui/account/dashboard_fixture.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "app/account/badge_tile.h"
#include "app/account/gamification_provider.h"
#include "app/account/profile_provider.h"
#include "app/account/ranking_screen.h"
#include "app/commerce/catalog_screen.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/root/placeholder_screen.h"
#include "app/core/services/auth_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/learning/micro_challenge_screen.h"
#include "app/learning/spaced_repetition_provider.h"
#include "app/shell/setup_locator.h"
#include "platform/storage/memory_secure_store.h"
#include "tests/backend/sample_data.h"

namespace quorlen::app {

using test::Reply;

DashboardTest::DashboardTest() {
  test::installSampleData(backend);
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  TelemetryService::instance().initialize(backend.baseUrl());
  dir_ = std::make_unique<test::TempDir>();
  LocatorOptions options;
  options.secureStore = secure;
  // The locator gets the address of the fixture's clock, so it has to be emptied before the clock
  // goes; the destructor does that in its body, ahead of the members.
  options.clock = &clock;
  options.preferencesFile = dir_->path() / "preferences.json";
  setupLocator(std::move(options));

  scope = std::make_unique<ui::StateScope>();
  scope->registerFactory<ProfileProvider>([] { return sl().get<ProfileProvider>(); });
  scope->registerFactory<GamificationProvider>([] { return sl().get<GamificationProvider>(); });
  scope->registerFactory<SpacedRepetitionProvider>([] { return sl().get<SpacedRepetitionProvider>(); });

  shell = std::make_unique<ui::AppShell>(clock);
  scope->attach(*shell);
  language = std::make_unique<LocalizationScope>(*shell, Locale("pt"));
  window.set_default_size(800, 600);
  window.add(*shell);
  // An empty first route stands in as the home page. Tests push above it and the destructor pops
  // back down to it.
  shell->navigator().push(std::make_unique<Gtk::Box>());
  window.show_all();
  test::pumpPending();
}

DashboardTest::~DashboardTest() {
  // Pages go first, while the shell, the scope and the services are still alive. The shell is then
  // taken out of the window before its owner frees it, and free-running tasks settle before the
  // locator they may call is reset.
  shell->navigator().popUntil([](const ui::Route& route) { return route.isFirst(); });
  test::pumpPending();
  window.remove();
  language.reset();
  shell.reset();
  scope.reset();
  test::pumpPending();
  test::settleFreeRunningTasks();
  sl().reset();
  DotEnv::instance().reset({});
}

void DashboardTest::signIn(const std::string& email) {
  auto auth = sl().get<services::AuthService>();
  // login() yields the error text, or nullopt on success. A failed assertion here leaves only this
  // function, so the calling test goes on with the failure recorded.
  ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
}

void DashboardTest::answerAssigned(int count) {
  // A count of 2 gives assigned-0 and assigned-1, and 0 gives an empty list. The handler below
  // keeps its own copy, because it runs after this method has returned.
  nlohmann::ordered_json videos = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    const std::string id = "assigned-" + std::to_string(i);
    videos.push_back({{"public_id", id},
                      {"url", "https://media.example.test/videos/" + id + ".mp4"},
                      {"titulo", "Treinamento " + std::to_string(i)}});
  }
  // The company's videos come from the same address without the filter.
  backend.onHandler("GET", "/videos", [videos](const test::RecordedRequest& request) {
    if (request.queryValue("filter") == std::optional<std::string>("assigned")) return Reply::json(200, videos);
    return Reply::json(200, nlohmann::ordered_json::array());
  });
}

void DashboardTest::answerCertificates(const nlohmann::json& certificates) {
  backend.on("GET", "/api/b2b/certificates", Reply::json(200, nlohmann::ordered_json(certificates)));
}

void DashboardTest::answerBadges(const nlohmann::json& badges) {
  backend.on("GET", "/api/gamification/badges", Reply::json(200, nlohmann::ordered_json(badges)));
}

bool DashboardTest::loadLearnerProfile() {
  test::await(scope->get<ProfileProvider>().loadProfile(std::nullopt, true));
  return requestsTo("/api/b2b/certificates") > 0;
}

bool DashboardTest::fetchBadges() {
  // Compared with a count taken now, so an earlier badge request cannot make a later call look
  // sent.
  const size_t before = requestsTo("/api/gamification/badges");
  test::await(scope->get<GamificationProvider>().fetchBadges());
  return requestsTo("/api/gamification/badges") > before;
}

void DashboardTest::showPage(std::unique_ptr<Gtk::Widget> widget) {
  auto page = std::make_unique<Gtk::ScrolledWindow>();
  // The page takes ownership through manage(), so the reference show() returns is good only as
  // long as that page exists.
  page->add(*Gtk::manage(widget.release()));
  shell->navigator().push(std::move(page));
  test::pumpPending();
}

size_t DashboardTest::requestsTo(const std::string& path) const {
  size_t count = 0;
  for (const auto& request : backend.requests()) count += request.path == path;
  return count;
}

Gtk::Widget* DashboardTest::topPage() const {
  ui::Route* top = shell->navigator().top();
  return top ? &top->page() : nullptr;
}

std::string DashboardTest::topPageName() const {
  // Pages already built are no placeholders any more.
  if (dynamic_cast<RankingScreen*>(topPage())) return "RankingScreen";
  if (dynamic_cast<MicroChallengeScreen*>(topPage())) return "MicroChallengeScreen";
  if (dynamic_cast<CatalogScreen*>(topPage())) return "CatalogScreen";
  auto* placeholder = dynamic_cast<PlaceholderScreen*>(topPage());
  return placeholder ? placeholder->screenName() : "";
}

std::vector<std::string> DashboardTest::textsIn(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_visible()) {
    texts.push_back(label->get_text());
  }
  // Badge tiles draw their names.
  if (auto* tile = dynamic_cast<BadgeTile*>(&widget); tile && tile->get_visible()) texts.push_back(tile->name());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      // get_visible() is the widget's own flag, not that of its parents. Skipping a hidden child
      // here drops its whole subtree, whose labels may still be flagged visible.
      if (!child->get_visible()) continue;
      for (std::string& text : textsIn(*child)) texts.push_back(std::move(text));
    }
  }
  return texts;
}

bool DashboardTest::shows(Gtk::Widget& widget, const std::string& text) {
  for (const std::string& shown : textsIn(widget)) {
    if (shown == text) return true;
  }
  return false;
}

}  // namespace quorlen::app
