/*
 * Drives the console's sidebar through its real widgets: a case signs in if it needs a user, opens
 * the console, clicks items and reads back labels, widths, highlights and backend requests. Clicks
 * take effect through the main loop, so results are polled with pumpUntil, and ASSERT is used
 * where later steps depend on them. The role, tenant and app config are set before the console
 * opens, except where a case tests a live change. The backend, shell and language come from the
 * fixture and are shared by the steps of a case.
 */
#include "app/console/management_sidebar.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/login_screen.h"
#include "app/console/admin_change_password_dialog.h"
#include "app/console/management_desktop_header.h"
#include "app/core/app_settings.h"
#include "app/core/l10n/locale.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::json;

// Looked up at each call instead of being kept, so a case talks to the service registered at that
// moment.
services::AuthService& sidebarHub() { return *sl().get<services::AuthService>(); }

TEST_F(ConsoleTest, SidebarCollapsesTo76AndExpandsTo270) {
  signIn(kManager);
  ManagementScreen& screen = open();
  ManagementSidebar* sidebar = screen.sidebar();
  ASSERT_NE(sidebar, nullptr);
  // Waits for the allocated width, which GTK only assigns during layout, so the first click lands
  // on a sidebar already at full size.
  ASSERT_TRUE(test::pumpUntil([&] { return sidebar->get_allocated_width() == ManagementSidebar::kExpandedWidth; }));
  EXPECT_EQ(sidebar->collapseButton().get_tooltip_text(), "Recolher Menu");
  EXPECT_EQ(sidebar->headerTitle(), "Quorlen B2B");
  EXPECT_FALSE(sidebar->sectionTitles().empty());

  sidebar->collapseButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return sidebar->currentWidth() == ManagementSidebar::kCollapsedWidth; }));
  int requested = 0;
  int requestedHeight = 0;
  sidebar->get_size_request(requested, requestedHeight);
  EXPECT_EQ(requested, ManagementSidebar::kCollapsedWidth);
  // Collapsing alters the same widget in place; the second click below relies on this pointer
  // still being the shown sidebar.
  EXPECT_EQ(screen.sidebar(), sidebar);
  EXPECT_EQ(sidebar->collapseButton().get_tooltip_text(), "Expandir Menu");
  EXPECT_EQ(sidebar->headerTitle(), "");
  // Icons only: labels become tooltips, sections dividers, the card its avatar.
  EXPECT_TRUE(sidebar->sectionTitles().empty());
  EXPECT_EQ(sidebar->item("tabEmployees")->get_tooltip_text(), "COLABORADORES");
  EXPECT_EQ(sidebar->logoutButton(), nullptr);
  EXPECT_EQ(sidebar->cardName(), "");

  sidebar->collapseButton().clicked();
  // Width and tooltip must hold in the same pass, since reaching the full width alone would not
  // prove that the button's text was swapped back.
  ASSERT_TRUE(test::pumpUntil([&] {
    return sidebar->currentWidth() == ManagementSidebar::kExpandedWidth &&
           sidebar->collapseButton().get_tooltip_text() == "Recolher Menu";
  }));
}

TEST_F(ConsoleTest, SidebarItemsFollowRoleSimulationAndShop) {
  // A null tenant means no switch after sign-in. The keys in first are compared as a prefix, so
  // items further down the list may change without touching these cases.
  struct Case {
    const char* name;
    const char* email;
    const char* tenant;
    std::vector<std::string> first;
    bool commerce;
  };
  const std::vector<Case> cases = {
      {"manager", kManager, nullptr, {"go_back", "tabSkillGap", "tabEmployees"}, false},
      {"operator", kOperator, nullptr, {"tabObservability", "tabCompanies"}, false},
      {"operator inside the shop tenant", kOperator, kChefKey, {"exit_simulation", "tabSkillGap"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.email);
    if (c.tenant) switchTenant(c.tenant);
    // Cleared on each pass so that loads counted for the previous case do not carry over into this
    // one.
    loadsEnded = 0;
    ManagementScreen& screen = open();
    const auto& keys = screen.sidebar()->itemKeys();
    // Has to stop the test on failure: with fewer keys than expected, the iterator range below
    // would run past the end of the list.
    ASSERT_GE(keys.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + c.first.size()), c.first);
    // Counts instead of searching, so a commerce item listed twice fails as well as a missing one.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "tabCommerce"), c.commerce ? 1 : 0);
    if (keys.front() == "go_back") {
      EXPECT_EQ(screen.sidebar()->itemLabel("go_back"), "Voltar ao Dashboard");
    }
    if (keys.front() == "exit_simulation") {
      EXPECT_EQ(screen.sidebar()->itemLabel("exit_simulation"), "Encerrar Simulação");
      EXPECT_EQ(screen.sidebar()->itemLabel("tabCommerce"), "COMERCIAL");
    }
    // The training items are listed whatever the flag says.
    if (keys.front() != "tabObservability") {
      EXPECT_NE(screen.sidebar()->item("tabTracks"), nullptr);
    }
    // The title follows the account, not the tenant: the operator inside the shop still expects
    // "Quorlen Admin". The std::string makes this a comparison of text, not of two pointers.
    EXPECT_EQ(screen.sidebar()->headerTitle(), std::string(c.email) == kOperator ? "Quorlen Admin" : "Quorlen B2B");
    // Closes the console and runs pending work before signing out, so the next case starts signed
    // out with no console left open from this one.
    shell->navigator().pop();
    test::pumpPending();
    test::await(sidebarHub().logout());
  }
}

TEST_F(ConsoleTest, SidebarCardWithoutAUserAndInFrench) {
  // Nobody signed in: the full load asks for nothing (the shown tab's own
  // reads are its business).
  ManagementScreen& screen = open();
  EXPECT_EQ(requestsTo("GET", "/auth/company/users"), 0u);
  EXPECT_EQ(requestsTo("GET", "/moderation/reports"), 0u);
  // With no user the card falls back to a default name, and the avatar takes its letter from it:
  // "Gestor" gives "G".
  EXPECT_EQ(screen.sidebar()->cardName(), "Gestor");
  EXPECT_EQ(screen.sidebar()->cardRole(), "MANAGER");
  EXPECT_EQ(screen.sidebar()->avatarLetter(), "G");
  EXPECT_EQ(screen.sidebar()->avatar().get_tooltip_text(), "Segurança & Alteração de Senha");

  // Supplies a config directly, as no sign-in has done so; the commerce label checked below needs
  // that item in the list.
  Json map = {{"app_name", "Loja"}, {"model", "niche"}, {"enable_shoppable_link", true}};
  sidebarHub().configNotifier().setValue(AppConfig::fromMap(map));
  language->setLocale(Locale("fr"));
  // Asks the screen for its sidebar on every pass because the language change may replace it, and
  // checks for an empty list first since back() on one is undefined.
  ASSERT_TRUE(test::pumpUntil([&] {
    return screen.sidebar() && !screen.sidebar()->sectionTitles().empty() &&
           screen.sidebar()->sectionTitles().back() == "PARAMÈTRES";
  }));
  EXPECT_EQ(screen.sidebar()->itemLabel("tabCommerce"), "COMMERCIAL");
  EXPECT_EQ(screen.sidebar()->itemLabel("go_back"), "Retour au Tableau de Bord");
  EXPECT_EQ(screen.sidebar()->avatar().get_tooltip_text(), "Sécurité & Changement de Mot de Passe");
  EXPECT_EQ(screen.header()->exportButton().get_tooltip_text(), "Exporter CSV");
}

TEST_F(ConsoleTest, AvatarLetterIsTheFirstCharacterInCapitals) {
  signIn("otavio@chefclub.demo");
  ManagementScreen& screen = open();
  // The name stays in lower case on the card, so the capital "O" below can only come from the
  // avatar's own conversion.
  EXPECT_EQ(screen.sidebar()->cardName(), "otavio");
  EXPECT_EQ(screen.sidebar()->cardRole(), "MANAGER");
  EXPECT_EQ(screen.sidebar()->avatarLetter(), "O");

  screen.sidebar()->avatar().clicked();
  AdminChangePasswordDialog* dialog = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    // Until the dialog is on top, either the host or the cast yields null and the wait goes on;
    // the pointer found is kept for use after it.
    auto* host = ui::OverlayHost::of(screen);
    dialog = host ? dynamic_cast<AdminChangePasswordDialog*>(host->topContent()) : nullptr;
    return dialog != nullptr;
  }));
  // Ends the dialog directly without filling in its form, then waits for the overlay to go. The
  // pointer must not be used after this.
  dialog->finish(true);
  ASSERT_TRUE(test::pumpUntil([&] { return ui::OverlayHost::of(screen)->modalCount() == 0; }));
}

TEST_F(ConsoleTest, SidebarGoBackClosesTheConsoleAndLogoutLeavesOnlyTheSignInPage) {
  signIn(kManager);
  ManagementScreen& screen = open();
  ASSERT_EQ(shell->navigator().depth(), 2u);
  screen.sidebar()->item("go_back")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == 1; }));

  // Opened afresh because the first console was popped, so the earlier reference must not be used
  // any more.
  ManagementScreen& again = open();
  again.sidebar()->logoutButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] {
    // Depth 1 alone would also hold after a plain go back, so the page left on the stack must be
    // the sign-in screen too.
    return shell->navigator().depth() == 1 && dynamic_cast<LoginScreen*>(&shell->navigator().top()->page());
  }));
  EXPECT_FALSE(sidebarHub().isAuthenticated());
}

// The label an item draws: its colour and weight as styled.
struct ItemLook {
  std::string colour;
  // Zero means that no label was found; lookOf tests for it to tell a miss from a hit.
  int weight = 0;
};

// Searches depth first and returns the first label's look, so a button holding an icon and then a
// label yields the label. A widget without one gives the empty look.
ItemLook lookOf(Gtk::Widget& widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    GtkStyleContext* context = GTK_STYLE_CONTEXT(label->get_style_context()->gobj());
    int weight = 0;
    // The weight is read for the context's current state, so styling that depends on state counts.
    // The argument list is variadic and must end in a null pointer.
    gtk_style_context_get(context, gtk_style_context_get_state(context), "font-weight", &weight, nullptr);
    return {label->get_style_context()->get_color(label->get_state_flags()).to_string(), weight};
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      ItemLook found = lookOf(*child);
      if (found.weight) return found;
    }
  }
  return {};
}

TEST_F(ConsoleTest, ChoosingATabTheTableLacksShowsTheFirstAndHighlightsIt) {
  signIn(kManager);
  Json map = {{"app_name", "Acme Academy"}, {"model", "b2b"}};
  sidebarHub().configNotifier().setValue(AppConfig::fromMap(map));
  ManagementScreen& screen = open();
  screen.sidebar()->item("tabEmployees")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.sidebar()->isHighlighted("tabEmployees"); }));
  EXPECT_EQ(screen.header()->title(), "COLABORADORES");
  // Seen as well as marked: the chosen item's label is bold and in the accent.
  const ItemLook chosen = lookOf(*screen.sidebar()->item("tabEmployees"));
  const ItemLook other = lookOf(*screen.sidebar()->item("tabTracks"));
  // In CSS weights 700 is bold and 400 is normal, so the chosen item must be at least bold and the
  // other lighter.
  EXPECT_GE(chosen.weight, 700);
  EXPECT_LT(other.weight, 700);
  EXPECT_NE(chosen.colour, other.colour);
  // The click asks for one tab, yet the highlight and title must both move to the first one, so
  // the sidebar never marks a tab whose content is not shown. The sidebar is fetched again for
  // each step because a tab change rebuilds it.
  screen.sidebar()->item("tabTracks")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.sidebar()->isHighlighted("tabSkillGap"); }));
  EXPECT_FALSE(screen.sidebar()->isHighlighted("tabTracks"));
  EXPECT_EQ(screen.header()->title(), "ANÁLISE DE GAPS");
  screen.sidebar()->item("tabModeration")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header()->title() == "Moderação de Conteúdo"; }));
}

// The column is built again for every tab: the list stays where the user
// scrolled it, and its bar shows that more lies below.
TEST_F(ConsoleTest, SidebarKeepsItsScrollPlaceAcrossATabChange) {
  signIn(kManager);
  ManagementScreen& screen = open();
  Gtk::ScrolledWindow* scroller = screen.sidebar()->itemScroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(scroller->get_overlay_scrolling());
  auto adjustment = scroller->get_vadjustment();
  // Requires more than 40 pixels of hidden list, so that the bottom position is clearly different
  // from the top, where a fresh list would start.
  ASSERT_TRUE(test::pumpUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 40; }))
      << "the 800×600 window shows only part of the list";
  // The furthest an adjustment can scroll is its upper bound less one page: 900 high with 500
  // visible gives 400.
  const double bottom = adjustment->get_upper() - adjustment->get_page_size();
  adjustment->set_value(bottom);
  screen.sidebar()->item("tabSecurity")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.sidebar()->isHighlighted("tabSecurity"); }));
  Gtk::ScrolledWindow* rebuilt = screen.sidebar()->itemScroller();
  ASSERT_NE(rebuilt, nullptr);
  // Polled because a new list has no scroll range until it is laid out, and a value set before
  // then would be clamped.
  EXPECT_TRUE(test::pumpUntil([&] { return rebuilt->get_vadjustment()->get_value() == bottom; }))
      << rebuilt->get_vadjustment()->get_value() << " instead of " << bottom;
}

// A console opened on a tab low in the list shows that tab's item, and an
// item reached with the keyboard scrolls into view.
TEST_F(ConsoleTest, SidebarShowsTheChosenItemWhereverItLies) {
  signIn(kManager);
  ManagementScreen& screen = open("tabSecurity");
  Gtk::ScrolledWindow* scroller = screen.sidebar()->itemScroller();
  ASSERT_NE(scroller, nullptr);
  auto adjustment = scroller->get_vadjustment();
  ASSERT_TRUE(test::pumpUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 40; }))
      << "the 800×600 window shows only part of the list";
  // True only if the whole height of the item lies inside the visible area. In an area 400 high,
  // an item 40 high passes at y 360 but fails at 370, where it would end at 410.
  auto inView = [&](Gtk::Widget& item) {
    int x = 0, y = 0;
    if (!item.translate_coordinates(*scroller->get_child(), 0, 0, x, y)) return false;
    const Gtk::Allocation shown = scroller->get_child()->get_allocation();
    return y >= 0 && y + item.get_allocated_height() <= shown.get_height();
  };
  Gtk::Button* security = screen.sidebar()->item("tabSecurity");
  ASSERT_NE(security, nullptr);
  EXPECT_TRUE(test::pumpUntil([&] { return inView(*security); }))
      << "scrolled to " << adjustment->get_value() << " of " << adjustment->get_upper();

  adjustment->set_value(0);
  Gtk::Button* branding = screen.sidebar()->item("tabBranding");
  // Confirms that the item is out of sight first; otherwise the check after the focus change would
  // pass without any scrolling.
  ASSERT_TRUE(test::pumpUntil([&] { return !inView(*branding); }));
  branding->grab_focus();
  EXPECT_TRUE(test::pumpUntil([&] { return inView(*branding); }))
      << "focus left the item at " << adjustment->get_value() << " of " << adjustment->get_upper();
}

TEST_F(ConsoleTest, EndingTheSimulationFromTheSidebarReturnsToTheOperatorView) {
  signIn(kOperator);
  switchTenant(kAcmeKey);
  ManagementScreen& screen = open();
  ASSERT_EQ(screen.sidebar()->itemKeys().front(), "exit_simulation");
  // Taken just before the click, so requests made while signing in, switching and opening are not
  // counted against it.
  const size_t discoveries = requestsTo("GET", "/auth/discover");
  screen.sidebar()->item("exit_simulation")->clicked();
  ASSERT_TRUE(settle(screen, 2));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header()->title() == "Saúde & Telemetria"; }));
  EXPECT_EQ(requestsTo("GET", "/auth/discover"), discoveries + 1);
  // Ends up with the key of the latest discovery, since each match overwrites the one before. It
  // must be the public key, which shows that the simulated tenant's key was dropped before asking
  // again.
  std::optional<std::string> lastKey;
  for (const auto& request : backend.requests()) {
    if (request.path == "/auth/discover") lastKey = request.header("x-api-key");
  }
  EXPECT_EQ(lastKey, AppSettings::current().publicTenantKey);
  EXPECT_EQ(screen.sidebar()->itemKeys().front(), "tabObservability");
}

}  // namespace
}  // namespace quorlen::app
