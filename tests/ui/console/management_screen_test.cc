/*
 * Tests the management screen as a whole: which tabs it offers by role and tenant flags, how it
 * switches between the wide and the narrow layout, its loading and error pages, acting inside a
 * company, and whether replaced views are really destroyed. A test signs in, sets the flags if it
 * needs them, opens the screen and then waits for a number of finished loads, counted from the
 * first one. The screen builds some time after a change, so the tests wait for the page, the tab
 * or the end of a pending build before reading a widget. Widgets fetched before such a build may
 * be gone after it.
 */
#include "app/console/management_screen.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commerce/add_product_dialog.h"
#include "app/commerce/catalog_tab.h"
#include "app/commerce/manager_reward_approvals_screen.h"
#include "app/commerce/sales_tab.h"
#include "app/commerce/unified_commerce_tab.h"
#include "app/console/employees_tab.h"
#include "app/console/global_usage_dashboard.h"
#include "app/console/management_desktop_header.h"
#include "app/console/management_sidebar.h"
#include "app/console_content/unified_compliance_tab.h"
#include "app/console_content/videos_tab.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_curator_dashboard_screen.h"
#include "app/creation/content_factory_screen.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/theme_controller.h"
#include "tests/ui/console/console_fixture.h"
#include "tests/ui/toolkit/test_events.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::json;
using Keys = std::vector<std::string>;

services::AuthService& hub() { return *sl().get<services::AuthService>(); }

// The session's effective configuration with the two console flags.
void setFlags(bool training, bool shop) {
  // Published after the sign-in and before the screen opens, so its first tables already follow
  // these flags. The test that changes them later also notifies the provider's listeners to get a
  // new build.
  Json map = {{"app_name", "Acme Academy"},
              {"model", "b2b"},
              {"enable_training_progress", training},
              {"enable_shoppable_link", shop}};
  hub().configNotifier().setValue(AppConfig::fromMap(map));
}

// Tells the real views apart by their type. A placeholder gives the name of the screen it stands
// in for; an unknown view, or null, gives an empty string.
std::string viewName(Gtk::Widget* view) {
  if (dynamic_cast<EmployeesTab*>(view)) return "EmployeesTab";
  if (dynamic_cast<VideosTab*>(view)) return "VideosTab";
  if (dynamic_cast<ContentFactoryScreen*>(view)) return "ContentFactoryScreen";
  if (dynamic_cast<AiCuratorDashboardScreen*>(view)) return "AiCuratorDashboardScreen";
  if (dynamic_cast<SalesTab*>(view)) return "SalesTab";
  if (dynamic_cast<CatalogTab*>(view)) return "CatalogTab";
  if (dynamic_cast<UnifiedCommerceTab*>(view)) return "UnifiedCommerceTab";
  if (dynamic_cast<ManagerRewardApprovalsScreen*>(view)) return "ManagerRewardApprovalsScreen";
  if (dynamic_cast<UnifiedComplianceTab*>(view)) return "UnifiedComplianceTab";
  if (dynamic_cast<GlobalUsageDashboard*>(view)) return "GlobalUsageDashboard";
  auto* placeholder = dynamic_cast<PlaceholderScreen*>(view);
  return placeholder ? placeholder->screenName() : "";
}

// Counts which of the widgets it was shown are still alive (finalized ones
// leave on their own).
class LiveWidgets {
 public:
  LiveWidgets() = default;
  // Not copyable: the weak references are registered with this object's address.
  LiveWidgets(const LiveWidgets&) = delete;
  LiveWidgets& operator=(const LiveWidgets&) = delete;
  // Withdraws the references still in place, so that a widget which dies later does not call into
  // a counter that is gone.
  ~LiveWidgets() {
    for (GObject* object : alive_) g_object_weak_unref(object, &LiveWidgets::gone, this);
  }
  void watch(Gtk::Widget* widget) {
    if (!widget) return;
    GObject* object = G_OBJECT(widget->gobj());
    // A widget shown twice gets one weak reference. With two, the destructor would withdraw one
    // and leave the other pointing here.
    if (alive_.insert(object).second) g_object_weak_ref(object, &LiveWidgets::gone, this);
  }
  size_t count() const { return alive_.size(); }

 private:
  // Called while the object is being disposed of, so the pointer serves as a key and is not used
  // as a widget. A new widget at the same address is then counted afresh.
  static void gone(gpointer self, GObject* object) { static_cast<LiveWidgets*>(self)->alive_.erase(object); }
  std::set<GObject*> alive_;
};

// The keys in the order of the desktop table, which the tests compare as well.
Keys tableKeys(ManagementScreen& screen) {
  Keys keys;
  for (const auto& row : screen.initializeDesktopTabs()) keys.push_back(row.key);
  return keys;
}

const Keys kAllCompanyTabs = {"tabSkillGap",   "tabEmployees", "tabFactory",    "tabCurator",  "tabContent",
                              "tabTracks",     "tabOjt",       "tabModeration", "tabRewards",  "tabNudges",
                              "tabCompliance", "tabCommerce",  "tabBilling",    "tabBranding", "tabSecurity"};
// With both flags off, six of the fifteen tabs go: factory, curator, tracks, OJT, rewards and
// commerce.
const Keys kPlainCompanyTabs = {"tabSkillGap",   "tabEmployees", "tabContent",  "tabModeration", "tabNudges",
                                "tabCompliance", "tabBilling",   "tabBranding", "tabSecurity"};
const Keys kOperatorTabs = {"tabObservability", "tabCompanies"};

TEST_F(ConsoleTest, TablesFollowRoleAndTenantFlagsInBothLayouts) {
  struct Case {
    const char* name;
    const char* email;
    bool training;
    bool shop;
    Keys desktop;
    Keys narrow;
    bool scrolls;
  };
  // In the narrow layout the flags add sales, catalog and rewards to the six tabs a manager has
  // without them. The operator has the same two tabs in both layouts, and a bar this short does
  // not scroll.
  const std::vector<Case> cases = {
      {"manager, both flags", kManager, true, true, kAllCompanyTabs,
       Keys{"tabSales", "tabCatalog", "tabEmployees", "tabRewards", "tabContent", "tabModeration", "tabUgcModeration",
            "tabNudges", "tabCompliance"},
       true},
      {"manager, no flags", kManager, false, false, kPlainCompanyTabs,
       Keys{"tabEmployees", "tabContent", "tabModeration", "tabUgcModeration", "tabNudges", "tabCompliance"}, true},
      {"operator", kOperator, true, true, kOperatorTabs, kOperatorTabs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.email);
    setFlags(c.training, c.shop);
    // The count goes on across consoles within a test; starting at zero makes it tell of this
    // console's load and not of an earlier one.
    loadsEnded = 0;
    ManagementScreen& screen = open();
    ASSERT_EQ(screen.page(), ManagementScreen::Page::Desktop) << screen.errorText();
    EXPECT_EQ(tableKeys(screen), c.desktop);
    // Every row's view lives in the stack, made by its row.
    Keys stacked;
    for (const auto& [key, view] : screen.desktopViews()) stacked.push_back(key);
    // The views come from a map and so in key order, while the table has an order of its own: the
    // expected keys are sorted before the two are compared.
    Keys sorted = c.desktop;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(stacked, sorted);
    // The factory tab exists only with training on, so there is nothing to look up in the case
    // without flags.
    if (c.training) {
      EXPECT_EQ(viewName(screen.desktopViews().at(c.email == kOperator ? "tabCompanies" : "tabFactory")),
                c.email == kOperator ? "GlobalUsageDashboard" : "ContentFactoryScreen");
    }
    if (c.email == kOperator) {
      // Both operator tabs are the same class and differ in the inner tab they start on.
      auto* health = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabObservability"));
      auto* companies = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabCompanies"));
      ASSERT_TRUE(health && companies);
      EXPECT_EQ(health->initialTab(), 1);
      EXPECT_EQ(companies->initialTab(), 0);
      EXPECT_FALSE(health->standalone());
      EXPECT_TRUE(bool(health->onImpersonate()));
    } else {
      EXPECT_EQ(viewName(screen.desktopViews().at("tabContent")), "VideosTab");
      EXPECT_EQ(viewName(screen.desktopViews().at("tabCompliance")), "UnifiedComplianceTab");
    }

    // One pixel on each side of the limit: 599 is narrow and has no sidebar, 600 is wide and has
    // one.
    ASSERT_TRUE(resize(screen, 599));
    EXPECT_EQ(screen.narrowTabKeys(), c.narrow);
    EXPECT_EQ(screen.narrowTabBarScrolls(), c.scrolls);
    EXPECT_EQ(screen.narrowIndex(), 0);
    EXPECT_EQ(screen.sidebar(), nullptr);
    EXPECT_EQ(screen.narrowTitle(), "Painel de Gestão B2B");
    EXPECT_EQ(screen.narrowSwitchTenantButton() != nullptr, c.email == kOperator);
    ASSERT_TRUE(resize(screen, 600));
    EXPECT_NE(screen.sidebar(), nullptr);
    // Puts back the wide window, then closes the console and signs out, so that the next case
    // starts with its own user and layout.
    window.resize(800, 600);
    shell->navigator().pop();
    test::pumpPending();
    test::await(hub().logout());
  }
}

TEST_F(ConsoleTest, FirstTabFollowsRoleAndTheTableThatExists) {
  struct Case {
    const char* name;
    const char* email;
    std::optional<std::string> initialTab;
    bool training;
    const char* shown;
  };
  // A requested tab counts only if the table has it: "tabTracks" is missing without training, and
  // the first row is shown instead.
  const std::vector<Case> cases = {
      {"manager from the profile", kManager, std::nullopt, true, "tabSkillGap"},
      {"operator without a company", kOperator, std::nullopt, true, "tabObservability"},
      // Diego is an operator of Acme: his first key is not in the operator table.
      {"operator with a company", "diego@acme.demo", std::nullopt, true, "tabObservability"},
      {"tracks without training", kManager, "tabTracks", false, "tabSkillGap"},
      {"tracks with training", kManager, "tabTracks", true, "tabTracks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.email);
    // An operator of a company is not simulating while on the public key.
    if (std::string(c.email) != kOperator && std::string(c.email) != "diego@acme.demo") setFlags(c.training, false);
    loadsEnded = 0;
    ManagementScreen& screen = open(c.initialTab);
    EXPECT_EQ(screen.selectedDesktopTabKey(), c.shown);
    ASSERT_NE(screen.sidebar(), nullptr);
    // The sidebar, the visible view and the header title must follow the same key; a change that
    // updates one of them alone fails here.
    EXPECT_TRUE(screen.sidebar()->isHighlighted(c.shown));
    EXPECT_EQ(screen.visibleDesktopView(), screen.desktopViews().at(c.shown));
    EXPECT_EQ(screen.header()->title(), ManagementDesktopHeader::titleFor(screen, c.shown));
    shell->navigator().pop();
    test::pumpPending();
    test::await(hub().logout());
  }
}

// Keys of the views destroyed after the call. Addresses cannot tell a kept
// view from a new one: the allocator hands a destroyed view's address to the
// next widget.
std::shared_ptr<std::set<std::string>> watchDestruction(const std::map<std::string, Gtk::Widget*>& views) {
  struct Watch {
    std::shared_ptr<std::set<std::string>> destroyed;
    std::string key;
  };
  // Shared by the caller and the handlers, so a view destroyed after the test has let go of the
  // set still writes to a live one.
  auto destroyed = std::make_shared<std::set<std::string>>();
  for (const auto& [key, view] : views) {
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Each handler owns its Watch, which GLib frees through the last function when the handler is
    // disconnected.
    g_signal_connect_data(
        view->gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          auto* watch = static_cast<Watch*>(data);
          watch->destroyed->insert(watch->key);
        }),
        new Watch{destroyed, key}, [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
        GConnectFlags(0));
  }
  return destroyed;
}

TEST_F(ConsoleTest, TheLoadingPageDropsEveryViewAndAResizeWithinTheLayoutKeepsThem) {
  signIn(kManager);
  ManagementScreen& screen = open();
  const std::map<std::string, Gtk::Widget*> before = screen.desktopViews();
  ASSERT_FALSE(before.empty());
  const auto destroyed = watchDestruction(before);

  // 700 is still within the wide layout, so the width changes but the views may not.
  window.resize(700, 600);
  ASSERT_TRUE(test::pumpUntil([&] { return window.get_allocated_width() == 700; }));
  test::pumpPending();
  EXPECT_TRUE(destroyed->empty());
  EXPECT_EQ(screen.desktopViews(), before);

  // Holding the training report keeps the load unfinished, which makes the loading page last long
  // enough to be looked at.
  backend.on("GET", "/analytics/training", Reply::never());
  const size_t sent = backend.requestCount();
  // The button sits in the header, which the loading page removes; it must not be used again
  // afterwards.
  screen.header()->refreshButton().clicked();
  ASSERT_TRUE(backend.waitForRequests(sent + 1));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.page() == ManagementScreen::Page::Loading; }));
  EXPECT_EQ(screen.sidebar(), nullptr);
  EXPECT_EQ(screen.header(), nullptr);
  EXPECT_TRUE(screen.desktopViews().empty());

  backend.answerHeld(Reply::json(200, Json::array()));
  ASSERT_TRUE(settle(screen, 2));
  ASSERT_EQ(screen.page(), ManagementScreen::Page::Desktop);
  EXPECT_EQ(screen.desktopViews().size(), before.size());
  // The set must hold the keys of all the former views: none was carried over into the new
  // desktop, although it has the same number of them.
  std::set<std::string> keys;
  for (const auto& [key, view] : before) keys.insert(key);
  EXPECT_EQ(*destroyed, keys);
}

TEST_F(ConsoleTest, TwoOverlappingLoadsKeepTheLoadingPageUntilTheSecondEnds) {
  signIn(kManager);
  ManagementScreen& screen = open();
  backend.on("GET", "/analytics/training", Reply::never());
  const size_t sent = requestsTo("GET", "/analytics/training");
  screen.header()->refreshButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/analytics/training") == sent + 1; }));
  screen.header();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.page() == ManagementScreen::Page::Loading; }));
  // The second load, started while the first still waits.
  async::detach(provider().loadAllData());
  // Two more reports asked for than before: both loads are under way before either gets an answer.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/analytics/training") == sent + 2; }));
  backend.answerHeld(Reply::json(200, Json::array()));
  ASSERT_TRUE(settle(screen, 2));
  EXPECT_EQ(screen.page(), ManagementScreen::Page::Desktop);
}

// Each reply in a console of its own: a retry that succeeded leaves the
// console's state loaded, which is not what the next case starts from.
struct FailedReportCase {
  const char* name;
  Reply reply;
  std::string text;
  // True when `text` is just the start of the message, as for a connection error whose detail
  // follows it.
  bool prefix;
};

class FailedTrainingReportTest : public ConsoleTest, public ::testing::WithParamInterface<FailedReportCase> {};

TEST_P(FailedTrainingReportTest, ShowsTheErrorPageUntilARetrySucceeds) {
  const FailedReportCase& c = GetParam();
  signIn(kManager);
  // Set before the screen opens, so that its very first load fails.
  backend.on("GET", "/analytics/training", c.reply);
  loadsEnded = 0;
  ManagementScreen& screen = open();
  ASSERT_EQ(screen.page(), ManagementScreen::Page::Error);
  EXPECT_EQ(screen.sidebar(), nullptr);
  if (c.prefix) {
    EXPECT_TRUE(screen.errorText().starts_with(c.text)) << screen.errorText();
  } else {
    EXPECT_EQ(screen.errorText(), c.text);
  }
  ASSERT_NE(screen.retryButton(), nullptr);
  EXPECT_EQ(screen.retryButton()->get_label(), "Tentar Novamente");
  // The reply must change before the click, or the retry would meet the same failure.
  backend.on("GET", "/analytics/training", Reply::json(200, Json::array()));
  screen.retryButton()->clicked();
  ASSERT_TRUE(settle(screen, 2));
  EXPECT_EQ(screen.page(), ManagementScreen::Page::Desktop);
  // The page alone would not show this: the stored error has to be cleared too.
  EXPECT_FALSE(provider().error().has_value());
}

// A message from the server is shown as it is, and a reply without one gives a general text. An
// HTML body is not the expected JSON and is told as a connection error.
const FailedReportCase kFailedReportReplies[] = {
    {"ServerText", Reply::json(500, {{"error", "Sem acesso"}}), "Sem acesso", false},
    {"NoText", Reply::json(500, Json::object()), "Falha ao carregar relatório", false},
    {"Html", Reply::text(502, "<html><body>Bad gateway</body></html>"), "Erro de conexão: ", true},
};
// The case's name becomes part of the test's name, where GoogleTest allows no spaces; hence the
// run-together names above.
INSTANTIATE_TEST_SUITE_P(Replies, FailedTrainingReportTest, ::testing::ValuesIn(kFailedReportReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, TheAddButtonShowsOnlyOnTheCatalogAndReloadsItOnlyAfterASave) {
  signIn(kManager);
  setFlags(true, true);
  ManagementScreen& screen = open();
  // The add button belongs to the narrow layout, where the catalog is the second tab, after sales.
  ASSERT_TRUE(resize(screen, 480));
  ASSERT_EQ(screen.narrowTabKeys().at(1), "tabCatalog");
  EXPECT_EQ(screen.addProductButton(), nullptr);
  screen.narrowTab(1)->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.addProductButton() != nullptr; }));
  EXPECT_EQ(viewName(screen.narrowPage()), "CatalogTab");
  Gtk::Widget* catalog = screen.narrowPage();
  EXPECT_EQ(screen.addProductButton()->get_accessible()->get_name(), "Adicionar Produto");

  // Opens a new dialog at each call and waits until it is on top. The lambda returns a reference,
  // so it uses EXPECT_TRUE: ASSERT_TRUE needs a function that returns void.
  auto openDialog = [&]() -> AddProductDialog& {
    screen.addProductButton()->clicked();
    AddProductDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(screen);
      dialog = host ? dynamic_cast<AddProductDialog*>(host->topContent()) : nullptr;
      return dialog != nullptr;
    }));
    return *dialog;
  };
  const size_t before = requestsTo("GET", "/ecommerce/products");
  openDialog().finish(false);
  // Shows that no reload follows a cancelled dialog. The first round trip and the pump let any
  // work already started run on; the second catches a request that this work might have sent.
  backend.roundTrip();
  test::pumpPending();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("GET", "/ecommerce/products"), before);

  openDialog().finish(true);
  // One request more than before, so the cancelled dialog added none and the saved one has
  // reloaded the list.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/ecommerce/products") == before + 1; }));

  // Another tab: the catalogue's page is dropped and the button goes.
  screen.narrowTab(2)->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.addProductButton() == nullptr; }));
  EXPECT_NE(screen.narrowPage(), catalog);
  EXPECT_EQ(viewName(screen.narrowPage()), "EmployeesTab");
}

TEST_F(ConsoleTest, ASidewaysSwipeOverTheNarrowPageMovesOneTab) {
  signIn(kManager);
  setFlags(false, false);
  ManagementScreen& screen = open();
  ASSERT_TRUE(resize(screen, 480));
  struct Case {
    const char* name;
    double dx;
    double dy;
    int shown;
  };
  // The swipes build on one another: `shown` is the index after this swipe, starting from that of
  // the case before. A short drag or one that is more vertical than sideways changes nothing, and
  // at index 0 a further rightward swipe stays there.
  const std::vector<Case> cases = {
      {"leftwards", -200, 0, 1},
      {"again", -200, 10, 2},
      {"too short", -30, 0, 2},
      {"mostly down", -100, 150, 2},
      {"rightwards", 200, 0, 1},
      {"back to the first", 180, -20, 0},
      {"nothing before the first", 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fetched for each case, since a swipe that changes the tab replaces the page.
    Gtk::Widget* page = screen.narrowPage();
    ASSERT_NE(page, nullptr);
    // The swipe area holds the page's box, which holds the page.
    Gtk::Widget* area = page->get_parent()->get_parent();
    // Starts halfway across the 480-wide window, so there is room for 200 either way.
    ui::dragAcross(*area, 240, 200, c.dx, c.dy);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.buildPending() && screen.narrowPage() != nullptr; }));
    EXPECT_EQ(screen.narrowIndex(), c.shown);
    // A page carries its tab's key as its widget name, so this checks that the page has followed
    // the index.
    EXPECT_EQ(screen.narrowPage()->get_name(), screen.narrowTabKeys().at(size_t(c.shown)));
  }
}

TEST_F(ConsoleTest, ActingInsideACompanyShowsItsTabsBadgeAndTheWayBack) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  auto* dashboard = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabCompanies"));
  ASSERT_NE(dashboard, nullptr);
  ASSERT_NE(screen.header()->switchTenantButton(), nullptr);
  // Calls what the console gave the dashboard, as a choice made there would.
  dashboard->onImpersonate()(kAcmeKey, "Acme");
  ASSERT_TRUE(snackShows("Modo de Simulação ativado: Acme"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::Color(0xFF673AB7));
  // Entering the company loads the console again, this time with the company's data: the second
  // load of this test.
  ASSERT_TRUE(settle(screen, 2));
  EXPECT_TRUE(hub().isSimulatingTenant());
  EXPECT_EQ(screen.selectedDesktopTabKey(), "tabSkillGap");
  EXPECT_EQ(screen.header()->badgeText(), "Modo Simulação: Acme Academy");
  ASSERT_NE(screen.header()->exitSimulationButton(), nullptr);
  // The two tenant buttons exclude each other: inside a company there is a way out and no way to
  // switch.
  EXPECT_EQ(screen.header()->switchTenantButton(), nullptr);
  EXPECT_EQ(screen.sidebar()->itemKeys().front(), "exit_simulation");

  screen.header()->exitSimulationButton()->clicked();
  ASSERT_TRUE(settle(screen, 3));
  // The selected tab is not in the operator's table, so the selection moves to the first one
  // there.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.selectedDesktopTabKey() == "tabObservability"; }));
  EXPECT_FALSE(hub().isSimulatingTenant());
  EXPECT_EQ(hub().currentApiKey(), AppSettings::current().publicTenantKey);
  // The header can be missing during a rebuild, so the lambda tests for it at each turn.
  ASSERT_TRUE(test::pumpUntil([&] {
    return screen.header() && screen.header()->title() == "Saúde & Telemetria" && screen.header()->badgeText().empty();
  }));
}

TEST_F(ConsoleTest, AFailedImpersonationSaysSoAndKeepsTheTenant) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  const std::string before = hub().currentApiKey();
  auto* dashboard = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabCompanies"));
  ASSERT_NE(dashboard, nullptr);
  // No tenant has this key. The failure must leave both the key in use and the operator's own view
  // in place.
  dashboard->onImpersonate()("KX_UNKNOWN", "Acme");
  ASSERT_TRUE(snackShows("Falha ao ativar o Modo de Simulação: Acme"));
  EXPECT_EQ(hub().currentApiKey(), before);
  EXPECT_FALSE(hub().isSimulatingTenant());
  // The console still reloads.
  ASSERT_TRUE(settle(screen, 2));
}

TEST_F(ConsoleTest, IconOnlyButtonsAreNamedByTheirTooltips) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  std::vector<Gtk::Button*> buttons = {&screen.header()->exportButton(), &screen.header()->refreshButton(),
                                       &screen.sidebar()->collapseButton(), &screen.sidebar()->avatar()};
  if (screen.sidebar()->logoutButton()) buttons.push_back(screen.sidebar()->logoutButton());
  // Such a button has no caption to be read out, so its accessible name has to carry the meaning;
  // taking it from the tooltip keeps the two the same.
  for (Gtk::Button* button : buttons) {
    EXPECT_FALSE(button->get_tooltip_text().empty());
    EXPECT_EQ(button->get_accessible()->get_name(), button->get_tooltip_text());
  }
  EXPECT_EQ(screen.header()->exportButton().get_tooltip_text(), "Exportar CSV");
  EXPECT_EQ(screen.header()->refreshButton().get_tooltip_text(), "Atualizar Dados");
  // The narrow layout has its own buttons. The ones collected above belong to the wide one and are
  // not to be used from here on.
  ASSERT_TRUE(resize(screen, 599));
  for (Gtk::Button* button :
       {screen.narrowBackButton(), screen.narrowSwitchTenantButton(), screen.narrowRefreshButton()}) {
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_accessible()->get_name(), button->get_tooltip_text());
  }
  EXPECT_EQ(screen.narrowSwitchTenantButton()->get_tooltip_text(), "Simular Vertical");
}

TEST_F(ConsoleTest, TabViewsThatLeaveAreDestroyedAndStopListening) {
  signIn(kManager);
  setFlags(true, true);
  ManagementScreen& screen = open();
  ASSERT_TRUE(resize(screen, 480));
  const size_t tabs = screen.narrowTabKeys().size();
  ASSERT_GT(tabs, 3u);
  LiveWidgets narrowPages;
  narrowPages.watch(screen.narrowPage());
  // The baseline is taken on the first tab. Pages may differ in how many listeners they add, so
  // the comparison at the end is made on that tab again.
  const size_t listeners = provider().listenerCount();
  // The modulo goes round the nine tabs: 300 steps are 33 rounds and three more clicks, ending at
  // index 3. A page or listener left behind at each change would show clearly in the counts.
  for (int step = 1; step <= 300; ++step) {
    const int index = step % int(tabs);
    screen.narrowTab(index)->clicked();
    // The page's name is compared too, so that the page watched next is the new one and not the
    // one about to be dropped.
    ASSERT_TRUE(test::pumpUntil([&] {
      return !screen.buildPending() && screen.narrowPage() &&
             screen.narrowPage()->get_name() == screen.narrowTabKeys().at(size_t(index));
    })) << step;
    narrowPages.watch(screen.narrowPage());
  }
  // Only the page shown lives, and only what is shown listens.
  EXPECT_EQ(narrowPages.count(), 1u);
  screen.narrowTab(0)->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !screen.buildPending() && screen.narrowIndex() == 0; }));
  EXPECT_EQ(provider().listenerCount(), listeners);
}

TEST_F(ConsoleTest, TabsThatLeaveTheDesktopTableAndTheirTenantButtonsAreDestroyed) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  const size_t listeners = provider().listenerCount();
  auto* dashboard = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabCompanies"));
  ASSERT_NE(dashboard, nullptr);
  dashboard->onImpersonate()(kAcmeKey, "Acme");
  ASSERT_TRUE(settle(screen, 2));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header() && screen.header()->exitSimulationButton(); }));
  LiveWidgets companyViews;
  for (const auto& [key, view] : screen.desktopViews()) companyViews.watch(view);
  // The operator's table has two views, so more than two proves that the company's table has been
  // built.
  ASSERT_GT(companyViews.count(), 2u);
  // The header lays out its tenant button anew at each build; the former goes.
  LiveWidgets tenantButtons;
  // Watches the button before each selection, as the build that follows replaces it. Of the four
  // watched in the end only the last may be alive.
  for (const char* key : {"tabEmployees", "tabContent", "tabSkillGap"}) {
    tenantButtons.watch(screen.header()->exitSimulationButton());
    screen.onItemSelected(key);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.buildPending() && screen.selectedDesktopTabKey() == key; }));
  }
  tenantButtons.watch(screen.header()->exitSimulationButton());
  EXPECT_EQ(tenantButtons.count(), 1u);

  // Rows that leave the table (the tenant's flags went off) take their views along.
  setFlags(false, false);
  // The new configuration is read at the next build, and this brings one about.
  provider().notifyListeners();
  ASSERT_TRUE(test::pumpUntil(
      [&] { return !screen.buildPending() && screen.desktopViews().size() == kPlainCompanyTabs.size(); }));
  // The counter knows just the views from before the change, so nine alive means that the
  // remaining ones were kept and not built again.
  EXPECT_EQ(companyViews.count(), kPlainCompanyTabs.size());

  screen.header()->exitSimulationButton()->clicked();
  ASSERT_TRUE(settle(screen, 3));
  ASSERT_TRUE(test::pumpUntil([&] {
    return screen.selectedDesktopTabKey() == "tabObservability" && screen.header() &&
           screen.header()->switchTenantButton();
  }));
  // None of the company's views outlives the way back, and the number of listeners is that of the
  // start again.
  EXPECT_EQ(companyViews.count(), 0u);
  EXPECT_EQ(provider().listenerCount(), listeners);
}

// The current narrow tab is drawn as such, in both schemes: underlined in
// the theme's primary colour, which no other tab shows.
TEST_F(ConsoleTest, TheNarrowTabBarDrawsItsCurrentTab) {
  signIn(kManager);
  setFlags(false, false);
  ManagementScreen& screen = open();
  ASSERT_TRUE(resize(screen, 480));
  // The bottom row of a tab, in the middle.
  auto underline = [&](int index) {
    Gtk::Button& tab = *screen.narrowTab(index);
    auto image = test::widgetImage(tab);
    // Addresses the second pixel row from the bottom: rows are `stride` bytes apart and a pixel
    // takes four. At a width of 100 the offset within the row is 200. The bytes are read as blue,
    // green, red, alpha, the order of Cairo's ARGB32 on a little-endian machine.
    const unsigned char* p =
        image->get_data() + (image->get_height() - 2) * image->get_stride() + (image->get_width() / 2) * 4;
    return ui::Color::fromArgb(p[3], p[2], p[1], p[0]);
  };
  for (ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
    // Lives for one turn of the loop, so each mode gets a controller of its own. Pumping lets the
    // widgets take up the new style before they are drawn.
    ui::ThemeController theme(ui::Color(0xFF1E5EFF), mode);
    test::pumpPending();
    // Read from the scheme in force, since the primary colour may differ between light and dark.
    const ui::Color primary = theme.current().scheme().primary;
    ASSERT_EQ(screen.narrowIndex(), 0);
    EXPECT_EQ(underline(0), primary) << underline(0).hex();
    EXPECT_NE(underline(1), primary);
    screen.narrowTab(1)->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.buildPending() && screen.narrowIndex() == 1; }));
    test::pumpPending();
    EXPECT_EQ(underline(1), primary) << underline(1).hex();
    EXPECT_NE(underline(0), primary);
    // Goes back to the first tab, from which the next mode starts.
    screen.narrowTab(0)->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.buildPending() && screen.narrowIndex() == 0; }));
  }
}

}  // namespace
}  // namespace quorlen::app
