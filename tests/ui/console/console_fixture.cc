/*
 * Sets up the console tests: default replies for the reads of a full load, and a listener that
 * counts how often such a load ends. Tests push the console with `open`, which relies on `settle`
 * to pump until that count is reached and a real page shows. Since the replies are set in the
 * constructor, a test can replace them before it signs in or opens anything.
 */
#include "tests/ui/console/console_fixture.h"

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"

namespace quorlen::app {

using test::Reply;

ConsoleTest::ConsoleTest() {
  // The scope hands out the locator's provider, so `provider()` and the widgets below the scope
  // share one state.
  scope->registerFactory<ManagementProvider>([] { return sl().get<ManagementProvider>(); });
  sl().registerInstance<services::FileChooser>(chooser);
  const auto none = nlohmann::ordered_json::array();
  for (const char* path : {"/analytics/training", "/auth/company/users", "/videos", "/moderation/reports",
                           "/api/b2b/company/departments", "/api/b2b/company/regions", "/ecommerce/admin/orders",
                           "/ecommerce/products", "/ecommerce/admin/pending-approvals"}) {
    backend.on("GET", path, Reply::json(200, none));
  }
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(200, nlohmann::ordered_json::object()));
  backend.on("GET", "/auth/sso/config", Reply::json(200, nlohmann::ordered_json::object()));
  backend.on("GET", "/api/b2b/lrs", Reply::json(200, nlohmann::ordered_json::object()));
  // The loading page's views do not live long enough to watch: the tests
  // count the ends of full loads.
  watching_ = provider().addListener([this] {
    // Counts only the change from loading to not loading; other notifications leave the count
    // alone.
    if (wasLoading_ && !provider().isLoading()) ++loadsEnded;
    wasLoading_ = provider().isLoading();
  });
}

// The listener captures `this` and writes members, so it is dropped before they are destroyed.
ConsoleTest::~ConsoleTest() { watching_ = {}; }

ManagementProvider& ConsoleTest::provider() { return scope->get<ManagementProvider>(); }

ManagementScreen& ConsoleTest::open(std::optional<std::string> initialTab) {
  auto page = std::make_unique<ManagementScreen>(std::move(initialTab));
  // Taken before the move, because the navigator owns the page afterwards.
  ManagementScreen& shown = *page;
  ui::RouteSettings settings;
  settings.name = "ManagementScreen";
  shell->navigator().push(std::move(page), std::move(settings));
  EXPECT_TRUE(settle(shown)) << logs.joined();
  return shown;
}

bool ConsoleTest::settle(ManagementScreen& screen, int loads) {
  return test::pumpUntil([&] {
    const auto page = screen.page();
    // `loadsEnded` is not reset here, so `loads` is a running total: waiting for a second load
    // means passing 2.
    return loadsEnded >= loads && !provider().isLoading() && !screen.buildPending() &&
           page != ManagementScreen::Page::Loading && page != ManagementScreen::Page::None;
  });
}

bool ConsoleTest::resize(ManagementScreen& screen, int width) {
  window.resize(width, 600);
  const bool narrow = width < ManagementScreen::kNarrowWidth;
  return test::pumpUntil([&] {
    return window.get_allocated_width() == width && screen.isMobile() == narrow &&
           screen.page() == (narrow ? ManagementScreen::Page::Narrow : ManagementScreen::Page::Desktop);
  });
}

bool ConsoleTest::snackShows(const std::string& text) {
  return test::pumpUntil([&] { return shell->messenger().isShowing() && shell->messenger().currentText() == text; });
}

void ConsoleTest::switchTenant(const std::string& apiKey) {
  ASSERT_TRUE(test::await(sl().get<services::AuthService>()->setTenant(apiKey))) << logs.joined();
}

size_t ConsoleTest::requestsTo(const std::string& method, const std::string& path) const {
  size_t count = 0;
  // Each comparison adds 0 or 1.
  for (const auto& request : backend.requests()) count += request.method == method && request.path == path;
  return count;
}

}  // namespace quorlen::app
