/*
 * Draws the management console as one page at a time: spinner, error, wide sidebar layout or
 * narrow tab strip. Input, provider and language notifications and width changes reach the page
 * through scheduleBuild(), whose idle callback runs build(). That picks the page from the
 * provider's state and the window width, and showPage() swaps it in and resets each pointer into
 * the old one. Tab tables pair a key with a factory for its view and depend on role, simulation
 * and tenant flags. Sign-out and tenant switching run as coroutines that check the screen still
 * exists before touching it.
 */
#include "app/console/management_screen.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include "app/account/login_screen.h"
#include "app/commerce/add_product_dialog.h"
#include "app/commerce/billing_usage_tab.h"
#include "app/commerce/catalog_tab.h"
#include "app/commerce/manager_reward_approvals_screen.h"
#include "app/commerce/sales_tab.h"
#include "app/commerce/unified_commerce_tab.h"
#include "app/console/branding_settings_tab.h"
#include "app/console/console_language.h"
#include "app/console/employees_tab.h"
#include "app/console/global_usage_dashboard.h"
#include "app/console/management_desktop_header.h"
#include "app/console/management_provider.h"
#include "app/console/management_sidebar.h"
#include "app/console/nudge_settings_tab.h"
#include "app/console/security_settings_tab.h"
#include "app/console/tenant_switcher.h"
#include "app/console/training_report_export.h"
#include "app/console_content/compliance_tab.h"
#include "app/console_content/moderation_tab.h"
#include "app/console_content/ojt_evaluations_tab.h"
#include "app/console_content/skill_gap_dashboard.h"
#include "app/console_content/tracks_tab.h"
#include "app/console_content/ugc_moderation_tab.h"
#include "app/console_content/unified_compliance_tab.h"
#include "app/console_content/unified_moderation_tab.h"
#include "app/console_content/videos_tab.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_curator_dashboard_screen.h"
#include "app/creation/content_factory_screen.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kSimulationColour{0xFF673AB7};

// Makes a factory, not a view: nothing is constructed until a tab table's builder is called. View
// must be default-constructible and derive from Gtk::Widget, because the returned pointer is
// converted to the base type.
template <typename View>
std::function<std::unique_ptr<Gtk::Widget>()> consoleView() {
  return [] { return std::make_unique<View>(); };
}

// The operator view: an operator who is not acting inside a tenant.
bool consoleOperatorView(services::AuthService& auth) {
  // With nobody signed in the answer is false, so the tenant tables apply. An admin who enters a
  // simulation also drops to false and gets the same tabs as the tenant's own staff.
  const auto& user = auth.currentUser();
  return user && user->role() == "admin" && !auth.isSimulatingTenant();
}

void consoleIconButton(Gtk::Button& button, const char* icon, const std::string& tip) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_image(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON));
  button.set_tooltip_text(tip);
  // Icon-only: the tooltip is its name for the accessibility tree.
  button.get_accessible()->set_name(tip);
}

}  // namespace

ManagementScreen::ManagementScreen(std::optional<std::string> initialTab)
    : initialTab_(std::move(initialTab)), root_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  // A key passed in is taken unchecked, since buildDesktop() replaces one that has no row by the
  // first row. The same fallback covers an admin who does have a company: "tabSkillGap" is chosen
  // here, but outside a simulation the operator table lacks it, so "tabObservability" is shown.
  if (initialTab_) {
    selectedDesktopTabKey_ = *initialTab_;
  } else {
    const auto& user = sl().get<services::AuthService>()->currentUser();
    const bool operatorWithoutCompany =
        user && user->role() == "admin" && (!user->companyId() || user->companyId()->empty());
    selectedDesktopTabKey_ = operatorWithoutCompany ? "tabObservability" : "tabSkillGap";
  }
  add(root_);
  addButton_.set_image(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR));
  addButton_.set_tooltip_text("+");
  addButton_.get_accessible()->set_name("Adicionar Produto");
  addButton_.set_halign(Gtk::ALIGN_END);
  addButton_.set_valign(Gtk::ALIGN_END);
  addButton_.set_margin_end(16);
  addButton_.set_margin_bottom(16);
  // Keeps a show_all() on an enclosing widget from revealing the button; its visibility is left to
  // updateAddButton().
  addButton_.set_no_show_all(true);
  addButton_.signal_clicked().connect([this] { tasks_.spawn(showAddProductDialog(this, lifetime_.weak())); });
  add_overlay(addButton_);
}

ManagementScreen::~ManagementScreen() {
  // These callbacks capture a bare this, and the provider and language listeners do too, while the
  // provider lives on after the screen. All of them must be cut before any member is destroyed, or
  // a late notification would run on a dead object.
  buildIdle_.disconnect();
  firstFrame_.disconnect();
  loadIdle_.disconnect();
  listening_.clear();
  // Views go before the members they point into.
  if (pageWidget_) root_.remove(*pageWidget_);
  pageWidget_.reset();
}

// ---- Tables ------------------------------------------------------------------

std::vector<ManagementScreen::TabDefinition> ManagementScreen::initializeDesktopTabs() {
  // Called afresh by each buildDesktop(), so a changed role, simulation or tenant flag shows up at
  // the next wide build. Row order matters for the first row, which is the fallback for an unknown
  // key. A tenant with both flags off gets 9 rows; training adds 5 and the shop 1, for 15 at most.
  auto auth = sl().get<services::AuthService>();
  std::vector<TabDefinition> table;
  // The operator's two rows are the same dashboard type with a different first argument, and both
  // get the callback that enters a tenant. The early return keeps the tenant tabs out of this
  // table.
  if (consoleOperatorView(*auth)) {
    auto impersonate = lifetime_.wrap([this](std::string apiKey, std::string appName) {
      handleImpersonateCompany(std::move(apiKey), std::move(appName));
    });
    table.push_back({"tabObservability", "network-server-symbolic",
                     [impersonate] { return std::make_unique<GlobalUsageDashboard>(1, false, impersonate); }});
    table.push_back({"tabCompanies", "network-workgroup-symbolic",
                     [impersonate] { return std::make_unique<GlobalUsageDashboard>(0, false, impersonate); }});
    return table;
  }
  const AppConfig config = auth->configNotifier().value();
  const bool training = config.enableTrainingProgress();
  const bool shop = config.enableShoppableLink();
  table.push_back({"tabSkillGap", "x-office-presentation-symbolic", consoleView<SkillGapDashboard>()});
  table.push_back({"tabEmployees", "system-users-symbolic", consoleView<EmployeesTab>()});
  if (training) {
    table.push_back({"tabFactory", "camera-video-symbolic", consoleView<ContentFactoryScreen>()});
    table.push_back({"tabCurator", "document-edit-symbolic", consoleView<AiCuratorDashboardScreen>()});
  }
  table.push_back({"tabContent", "video-x-generic-symbolic", consoleView<VideosTab>()});
  if (training) {
    table.push_back({"tabTracks", "accessories-dictionary-symbolic", consoleView<TracksTab>()});
    table.push_back({"tabOjt", "object-select-symbolic", consoleView<OjtEvaluationsTab>()});
  }
  table.push_back({"tabModeration", "security-medium-symbolic", consoleView<UnifiedModerationTab>()});
  if (training) table.push_back({"tabRewards", "starred-symbolic", consoleView<ManagerRewardApprovalsScreen>()});
  table.push_back({"tabNudges", "alarm-symbolic", consoleView<NudgeSettingsTab>()});
  table.push_back({"tabCompliance", "emblem-documents-symbolic", consoleView<UnifiedComplianceTab>()});
  if (shop) table.push_back({"tabCommerce", "emblem-shared-symbolic", consoleView<UnifiedCommerceTab>()});
  table.push_back({"tabBilling", "accessories-calculator-symbolic", consoleView<BillingUsageTab>()});
  table.push_back({"tabBranding", "applications-graphics-symbolic", consoleView<BrandingSettingsTab>()});
  table.push_back({"tabSecurity", "security-high-symbolic", consoleView<SecuritySettingsTab>()});
  return table;
}

void ManagementScreen::initializeTabs(bool narrow) {
  // In the wide layout the table stays empty, so range checks against tabs_ fail there and no
  // narrow tab can be picked by accident. For a tenant it holds 6 rows, plus 2 with the shop and 1
  // with training.
  tabs_.clear();
  if (!narrow) return;
  auto auth = sl().get<services::AuthService>();
  if (consoleOperatorView(*auth)) {
    // The operator sees the same two tabs in both layouts, so the wide table is reused instead of
    // being listed twice.
    tabs_ = initializeDesktopTabs();
    return;
  }
  const AppConfig config = auth->configNotifier().value();
  const bool training = config.enableTrainingProgress();
  const bool shop = config.enableShoppableLink();
  if (shop) {
    tabs_.push_back({"tabSales", "emblem-shared-symbolic", consoleView<SalesTab>()});
    tabs_.push_back({"tabCatalog", "view-grid-symbolic", consoleView<CatalogTab>()});
  }
  tabs_.push_back({"tabEmployees", "system-users-symbolic", consoleView<EmployeesTab>()});
  if (training) tabs_.push_back({"tabRewards", "starred-symbolic", consoleView<ManagerRewardApprovalsScreen>()});
  tabs_.push_back({"tabContent", "video-x-generic-symbolic", consoleView<VideosTab>()});
  tabs_.push_back({"tabModeration", "security-medium-symbolic", consoleView<ModerationTab>()});
  tabs_.push_back({"tabUgcModeration", "document-edit-symbolic", consoleView<UgcModerationTab>()});
  tabs_.push_back({"tabNudges", "alarm-symbolic", consoleView<NudgeSettingsTab>()});
  tabs_.push_back({"tabCompliance", "emblem-documents-symbolic", consoleView<ComplianceTab>()});
}

std::string ManagementScreen::tabLabel(const std::string& key) const {
  return ConsoleLanguage::tabLabel(ConsoleLanguage::of(*this), key);
}

// ---- Life cycle ----------------------------------------------------------------

void ManagementScreen::on_map() {
  Gtk::Overlay::on_map();
  // A widget can be mapped many times, for example when it is hidden and shown again. The test
  // keeps one set of listeners instead of adding another at each mapping.
  if (listening_.empty()) {
    if (auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*this)) {
      listening_.push_back(provider->addListener([this, provider] {
        // Remembers that a loading cycle was seen even if it is over by the time the idle build
        // runs; build() reads and clears the mark.
        if (provider->isLoading()) loadSeen_ = true;
        scheduleBuild();
      }));
    }
    if (auto* language = LocalizationScope::of(*this)) {
      listening_.push_back(language->addListener([this] { scheduleBuild(); }));
    }
  }
  // loadStarted_ stays set after the first load, so returning to the console does not read
  // everything again. The connection test avoids a second draw handler when the screen is mapped
  // again before it was ever drawn.
  if (!loadStarted_ && !firstFrame_.connected()) {
    // The full load starts once the first frame is on screen.
    firstFrame_ = signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          firstFrame_.disconnect();
          loadIdle_ = Glib::signal_idle().connect([this] {
            startLoad();
            return false;
          });
          return false;
        },
        true);
  }
  if (page_ == Page::None) scheduleBuild();
}

void ManagementScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  // Most allocations change nothing here; a build is queued just for the first one and when the
  // width crosses the breakpoint. Replacing children directly inside size allocation would disturb
  // the layout pass in progress.
  if (!isInitialized_ || decideNarrow() != isMobile_) scheduleBuild();
}

bool ManagementScreen::decideNarrow() const {
  // For a widget outside any window, get_toplevel() returns its topmost ancestor, which may be the
  // widget itself, so the result has to be tested before its width means anything.
  const Gtk::Widget* top = get_toplevel();
  if (!top || !top->get_is_toplevel()) return false;
  const int width = top->get_allocated_width();
  // Not laid out yet: wide.
  if (width <= 1) return false;
  // The window's width is measured, not this screen's own, and the breakpoint itself counts as
  // wide.
  return width < kNarrowWidth;
}

void ManagementScreen::startLoad() {
  // Shared by the first load, both refresh buttons, retry and the tenant switches. The task is
  // detached because it works on the provider, not on this screen, so leaving the console does not
  // cut it short. Without a provider in scope nothing is read, and build() goes straight to the
  // tabs.
  loadStarted_ = true;
  if (auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*this)) async::detach(provider->loadAllData());
}

void ManagementScreen::scheduleBuild() {
  // Several requests before the idle runs collapse into one build, so a burst of provider
  // notifications costs a single pass. The priority used below is just ahead of GDK's redraw at
  // PRIORITY_HIGH_IDLE + 20, so a build that is due goes before the next paint.
  if (buildIdle_.connected()) return;
  // Never inside a handler of the widgets a build replaces.
  buildIdle_ = Glib::signal_idle().connect(
      [this] {
        build();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 15);
}

void ManagementScreen::build() {
  // The idle source still counts as connected while its own callback runs. Dropping it first lets
  // a scheduleBuild() made during this build queue another pass instead of being ignored.
  buildIdle_.disconnect();
  const bool narrow = decideNarrow();
  // Entered on the first build and at each crossing of the breakpoint. The selected index restarts
  // at 0 because the old one refers to a table that has just been replaced.
  if (!isInitialized_ || narrow != isMobile_) {
    const bool flipped = isInitialized_;
    isMobile_ = narrow;
    initializeTabs(narrow);
    narrowIndex_ = 0;
    isInitialized_ = true;
    // The narrow table is made anew only when the layout flips.
    if (flipped && page_ == Page::Narrow) page_ = Page::None;
  }
  auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*this);
  const bool loaded = loadSeen_;
  // Cleared on each build, whichever branch follows. If the load is still running, the spinner
  // page replaces the tabs anyway, so the mark is not needed later.
  loadSeen_ = false;
  if (provider && provider->isLoading()) {
    // Further notifications during the same load find the spinner already up and leave it running
    // instead of restarting it.
    if (page_ != Page::Loading) buildLoadingPage();
  } else {
    // A load or save that began and ended before this build never showed the
    // spinner: its views go all the same, so they are made anew either way.
    if (loaded && (page_ == Page::Desktop || page_ == Page::Narrow)) showPage(nullptr, Page::None);
    if (provider && provider->error()) {
      buildErrorView(*provider->error());
    } else if (isMobile_) {
      buildNarrow();
    } else {
      buildDesktop();
    }
  }
  // Comes last because the button depends on the page and tab that this build settled on.
  updateAddButton();
}

void ManagementScreen::showPage(std::unique_ptr<Gtk::Widget> page, Page kind) {
  // The old page is taken out and destroyed before anything else. The raw pointers below refer to
  // widgets owned by that page, so they are all reset here, and a caller may store its new ones
  // only after this call returns. A null page just clears the screen, which makes the next build
  // start over.
  if (pageWidget_) root_.remove(*pageWidget_);
  pageWidget_.reset();
  sidebar_ = nullptr;
  header_ = nullptr;
  stack_ = nullptr;
  views_.clear();
  narrowBody_ = nullptr;
  narrowPage_ = nullptr;
  narrowTabs_.clear();
  narrowBack_ = nullptr;
  narrowSwitch_ = nullptr;
  narrowRefresh_ = nullptr;
  narrowSwipe_.reset();
  narrowTitle_ = nullptr;
  errorLabel_ = nullptr;
  retry_ = nullptr;
  pageWidget_ = std::move(page);
  page_ = kind;
  if (!pageWidget_) return;
  pageWidget_->set_hexpand(true);
  pageWidget_->set_vexpand(true);
  root_.pack_start(*pageWidget_, Gtk::PACK_EXPAND_WIDGET);
  pageWidget_->show_all();
}

// ---- Pages -------------------------------------------------------------------

void ManagementScreen::buildLoadingPage() {
  // Showing the spinner discards the tab page with its views, so after a full load each view is
  // created anew and whatever it held itself, such as a scroll position, is gone.
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->set_vexpand(true);
  spinner->start();
  page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
  showPage(std::move(page), Page::Loading);
}

void ManagementScreen::buildErrorView(const std::string& message) {
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  page->set_valign(Gtk::ALIGN_CENTER);
  page->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>("system-lock-screen-symbolic", Gtk::ICON_SIZE_DIALOG);
  ui::addWidgetCss(*icon, "image { color: #FFC107; }");
  page->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_text(message);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_line_wrap(true);
  page->pack_start(*text, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>(ConsoleLanguage::of(*this).consoleTryAgain());
  retry->set_halign(Gtk::ALIGN_CENTER);
  // The click handler lives in the page that the load will replace. That is harmless to it because
  // the swap waits for the idle build.
  retry->signal_clicked().connect([this] { startLoad(); });
  page->pack_start(*retry, Gtk::PACK_SHRINK);
  showPage(std::move(page), Page::Error);
  errorLabel_ = text;
  retry_ = retry;
}

void ManagementScreen::buildDesktop() {
  std::vector<TabDefinition> table = initializeDesktopTabs();
  const TabDefinition* found = nullptr;
  // Resolves the wanted key against the current table. For example, with "tabCommerce" selected
  // when the shop flag goes off, no row matches and the first one, "tabSkillGap", takes over; the
  // key is then stored so that sidebar, header and stack agree.
  for (const TabDefinition& row : table) {
    if (row.key == selectedDesktopTabKey_) found = &row;
  }
  if (!found && !table.empty()) found = &table.front();
  // The sidebar and the header always show a tab that exists.
  if (found) selectedDesktopTabKey_ = found->key;

  // The frame is built once and kept while the page stays Desktop. Later builds just reconcile the
  // views and update the sidebar and header, which preserves the state inside the tabs.
  if (page_ != Page::Desktop) {
    auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    sidebar_ = Gtk::make_managed<ManagementSidebar>(
        selectedDesktopTabKey_, [this](const std::string& key) { onItemSelected(key); }, isSidebarCollapsed_,
        [this] {
          isSidebarCollapsed_ = !isSidebarCollapsed_;
          scheduleBuild();
        });
    ManagementDesktopHeader::Actions actions;
    actions.exitSimulation = [this] { async::detach(exitSimulation(this, lifetime_.weak())); };
    actions.switchTenant = [this] { TenantSwitcher::show(*this, lifetime_.weak()); };
    actions.exportCsv = [this] { tasks_.spawn(TrainingReportExport::run(this, lifetime_.weak())); };
    actions.refresh = [this] { startLoad(); };
    auto* header = Gtk::make_managed<ManagementDesktopHeader>(std::move(actions));
    auto* stack = Gtk::make_managed<Gtk::Stack>();
    // Sized by the tab shown, not by the widest of all.
    stack->set_hhomogeneous(false);
    stack->set_vhomogeneous(false);
    stack->set_hexpand(true);
    stack->set_vexpand(true);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    column->pack_start(*header, Gtk::PACK_SHRINK);
    column->pack_start(*stack, Gtk::PACK_EXPAND_WIDGET);
    // The tab's own minimum must not hold the window above the narrow
    // breakpoint: below it the content scrolls sideways, so the window can
    // still shrink into the narrow layout.
    auto* sideways = Gtk::make_managed<Gtk::ScrolledWindow>();
    sideways->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    sideways->set_propagate_natural_width(true);
    sideways->set_shadow_type(Gtk::SHADOW_NONE);
    // A last resort: at the desktop widths a tab fits without it.
    sideways->get_style_context()->add_class("fallback-scroller");
    sideways->add(*column);
    // GTK puts a Viewport around a child that cannot scroll by itself, so get_child() returns that
    // wrapper and not the column; its own shadow has to be turned off separately.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(sideways->get_child()))
      viewport->set_shadow_type(Gtk::SHADOW_NONE);
    row->pack_start(*sidebar_, Gtk::PACK_SHRINK);
    row->pack_start(*sideways, Gtk::PACK_EXPAND_WIDGET);
    // showPage() nulls sidebar_, so the pointer is carried across the call in a local. The widget
    // itself is owned by the row it was packed into.
    ManagementSidebar* sidebar = sidebar_;
    showPage(std::move(row), Page::Desktop);
    sidebar_ = sidebar;
    header_ = header;
    stack_ = stack;
  }

  // One view per key while the key stays in the table: each keeps its state.
  std::map<std::string, Gtk::Widget*> kept;
  // Views move from views_ to kept as their keys are found, and missing ones are built at once,
  // not on first selection. Whatever remains in views_ has lost its row and is taken out below. If
  // training is switched off, say, five views go and the others keep their state.
  for (const TabDefinition& row : table) {
    auto existing = views_.find(row.key);
    if (existing != views_.end()) {
      kept[row.key] = existing->second;
      views_.erase(existing);
      continue;
    }
    std::unique_ptr<Gtk::Widget> view = row.builder();
    Gtk::Widget* made = Gtk::manage(view.release());
    stack_->add(*made, row.key);
    // The page's own show_all() ran before this view existed, and a GtkStack will not switch to a
    // child that is hidden. The view must therefore be shown before set_visible_child() below.
    made->show_all();
    kept[row.key] = made;
  }
  for (auto& [key, view] : views_) ui::WidgetDisposal::takeOut(*view);
  views_ = std::move(kept);
  if (found) stack_->set_visible_child(selectedDesktopTabKey_);

  sidebar_->update(selectedDesktopTabKey_, isSidebarCollapsed_);
  header_->update(found ? selectedDesktopTabKey_ : "");
}

void ManagementScreen::buildNarrow() {
  // The bar and strip are already there, so just the tab page may need swapping. Making them again
  // would also reset the strip's scroll position.
  if (page_ == Page::Narrow) {
    showNarrowPage();
    return;
  }
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_border_width(8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  consoleIconButton(*back, "go-previous-symbolic", texts.controlBack());
  ui::Navigator::markBackControl(*back);
  back->signal_clicked().connect([this] { goBack(); });
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.consoleNarrowTitle());
  title->set_xalign(0);
  ui::ShortenedText::ellipsize(*title);
  ui::addWidgetCss(*title, "label { font-weight: bold; font-size: 18px; }");
  bar->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Button* swap = nullptr;
  const auto& user = sl().get<services::AuthService>()->currentUser();
  // Tests the role alone, not consoleOperatorView(), so an admin who is already inside a tenant
  // can still switch to another. For other users swap stays null, and so does narrowSwitch_.
  if (user && user->role() == "admin") {
    swap = Gtk::make_managed<Gtk::Button>();
    consoleIconButton(*swap, "object-flip-horizontal-symbolic", "Simular Vertical");
    swap->signal_clicked().connect([this] { TenantSwitcher::show(*this, lifetime_.weak()); });
    bar->pack_start(*swap, Gtk::PACK_SHRINK);
  }
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  consoleIconButton(*refresh, "view-refresh-symbolic", "Atualizar Dados");
  refresh->signal_clicked().connect([this] { startLoad(); });
  bar->pack_start(*refresh, Gtk::PACK_SHRINK);
  page->pack_start(*bar, Gtk::PACK_SHRINK);

  // The tab bar scrolls sideways beyond three tabs; up to three share the width.
  const bool scrolls = tabs_.size() > 3;
  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  strip->set_homogeneous(!scrolls);
  strip->get_style_context()->add_class("tab-strip");
  std::vector<Gtk::Button*> buttons;
  for (int index = 0; index < int(tabs_.size()); ++index) {
    const TabDefinition& row = tabs_[index];
    const std::string label = tabLabel(row.key);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    content->pack_start(*Gtk::make_managed<Gtk::Image>(row.icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    content->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
    button->add(*content);
    button->get_accessible()->set_name(label);
    // The index is captured, not the key. It stays valid because a new tabs_ table also discards
    // this strip.
    button->signal_clicked().connect([this, index] { selectNarrow(index); });
    strip->pack_start(*button, scrolls ? Gtk::PACK_SHRINK : Gtk::PACK_EXPAND_WIDGET);
    buttons.push_back(button);
  }
  if (scrolls) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    scroller->add(*strip);
    page->pack_start(*scroller, Gtk::PACK_SHRINK);
  } else {
    page->pack_start(*strip, Gtk::PACK_SHRINK);
  }
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body->set_vexpand(true);
  // A sideways swipe over the page moves to the neighbouring tab. The drag
  // watches in the capture phase and claims nothing, so the page's own
  // controls still get their clicks.
  auto* swipeArea = Gtk::make_managed<Gtk::EventBox>();
  swipeArea->set_above_child(false);
  // As in the desktop layout: a tab whose minimum is wider than the window
  // scrolls sideways instead of holding the window above the breakpoint, which
  // would flip the console back to the desktop layout.
  auto* sideways = Gtk::make_managed<Gtk::ScrolledWindow>();
  sideways->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  sideways->set_propagate_natural_width(true);
  sideways->set_shadow_type(Gtk::SHADOW_NONE);
  sideways->set_vexpand(true);
  sideways->get_style_context()->add_class("fallback-scroller");
  sideways->add(*body);
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(sideways->get_child())) viewport->set_shadow_type(Gtk::SHADOW_NONE);
  swipeArea->add(*sideways);
  page->pack_start(*swipeArea, Gtk::PACK_EXPAND_WIDGET);

  showPage(std::move(page), Page::Narrow);
  // Created after showPage(), which resets narrowSwipe_ along with the rest of the old page.
  narrowSwipe_ = Gtk::GestureDrag::create(*swipeArea);
  narrowSwipe_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  narrowSwipe_->signal_drag_end().connect([this, swipeArea](double dx, double dy) {
    const int width = swipeArea->get_allocated_width();
    // A swipe must cover a quarter of the width, at least 60 pixels, and be at least twice as wide
    // as it is high. At a width of 360 the limit is 90: a drag of (-100, 30) moves to the next
    // tab, while (-100, 60) is ignored because 100 is less than 120. Dragging left goes forward,
    // and the ends do not wrap round.
    if (std::abs(dx) < std::max(60.0, width / 4.0) || std::abs(dx) < 2 * std::abs(dy)) return;
    const int next = narrowIndex_ + (dx < 0 ? 1 : -1);
    if (next >= 0 && next < int(tabs_.size())) selectNarrow(next);
  });
  narrowBody_ = body;
  narrowTabs_ = std::move(buttons);
  narrowScrolls_ = scrolls;
  narrowBack_ = back;
  narrowSwitch_ = swap;
  narrowRefresh_ = refresh;
  narrowTitle_ = title;
  showNarrowPage();
}

void ManagementScreen::selectNarrow(int index) {
  // Choosing the current tab again keeps its page. Otherwise the index changes now and the page
  // follows in the idle build, since this call comes from a widget's own signal.
  if (index == narrowIndex_) return;
  narrowIndex_ = index;
  scheduleBuild();
}

void ManagementScreen::showNarrowPage() {
  if (!narrowBody_) return;
  // An index outside the table gives an empty key, which leads to the old page being removed,
  // every strip button deselected and nothing put in its place.
  const std::string shownKey =
      narrowIndex_ >= 0 && narrowIndex_ < int(tabs_.size()) ? tabs_[narrowIndex_].key : std::string();
  // The page's widget name holds its tab key, set below when the page is made. Comparing the two
  // lets repeated builds leave the shown tab alone, so a provider notification does not wipe what
  // the user has typed.
  if (narrowPage_ && narrowPage_->get_name() == shownKey) return;
  // A page exists only while it is shown.
  if (narrowPage_) ui::WidgetDisposal::takeOut(*narrowPage_);
  narrowPage_ = nullptr;
  for (int index = 0; index < int(narrowTabs_.size()); ++index) {
    auto style = narrowTabs_[index]->get_style_context();
    if (index == narrowIndex_) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
  if (shownKey.empty()) return;
  Gtk::Widget* page = Gtk::manage(tabs_[narrowIndex_].builder().release());
  page->set_name(shownKey);
  page->set_vexpand(true);
  narrowBody_->pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  narrowPage_ = page;
}

void ManagementScreen::updateAddButton() {
  // "tabCatalog" is a row of the narrow tenant table with the shop flag on, so the button never
  // shows in the wide layout or for the operator.
  const bool show = page_ == Page::Narrow && narrowIndex_ >= 0 && narrowIndex_ < int(tabs_.size()) &&
                    tabs_[narrowIndex_].key == "tabCatalog";
  addButton_.set_visible(show);
}

// ---- Reading what is shown ---------------------------------------------------

Gtk::Widget* ManagementScreen::visibleDesktopView() const { return stack_ ? stack_->get_visible_child() : nullptr; }

std::vector<std::string> ManagementScreen::narrowTabKeys() const {
  std::vector<std::string> keys;
  for (const TabDefinition& row : tabs_) keys.push_back(row.key);
  return keys;
}

Gtk::Button* ManagementScreen::narrowTab(int index) const {
  return index >= 0 && index < int(narrowTabs_.size()) ? narrowTabs_[index] : nullptr;
}

std::string ManagementScreen::narrowTitle() const { return narrowTitle_ ? narrowTitle_->get_text() : ""; }

Gtk::Button* ManagementScreen::addProductButton() const {
  // Null stands for "not offered at present". The cast is needed because a const method sees its
  // member button as const.
  return addButton_.get_visible() ? const_cast<Gtk::Button*>(&addButton_) : nullptr;
}

std::string ManagementScreen::errorText() const { return errorLabel_ ? errorLabel_->get_text() : ""; }

// ---- Actions -----------------------------------------------------------------

bool ManagementScreen::hasPageBeneath() const {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return false;
  // Starts at 1 because the route at index 0 has nothing below it. With the console in route 1 of
  // 2 the answer is true; as the sole route it is false. The ancestor test covers a console nested
  // inside a route's page.
  for (size_t index = 1; index < navigator->depth(); ++index) {
    Gtk::Widget& page = navigator->routeAt(index).page();
    if (&page == this || is_ancestor(page)) return true;
  }
  return false;
}

void ManagementScreen::goBack() {
  if (!hasPageBeneath()) return;
  auto* navigator = ui::Navigator::of(*this);
  // Walks from the top down to index 1; a depth of 3 visits 2 and then 1. If another route lies
  // above the console's, just the console's own is removed and the upper one stays. The method
  // returns right after, because the removal may have destroyed this screen.
  for (size_t index = navigator->depth(); index-- > 1;) {
    ui::Route& route = navigator->routeAt(index);
    if (&route.page() != this && !is_ancestor(route.page())) continue;
    if (navigator->top() == &route) {
      navigator->pop();
    } else {
      navigator->removeRoute(route);
    }
    return;
  }
}

// Three keys from the sidebar are commands and leave the selection as it is. Any other is stored
// as a tab key without a check, since buildDesktop() resolves unknown ones.
void ManagementScreen::onItemSelected(const std::string& key) {
  if (key == "go_back") {
    goBack();
  } else if (key == "exit_simulation") {
    async::detach(exitSimulation(this, lifetime_.weak()));
  } else if (key == "logout") {
    async::detach(logout(this, lifetime_.weak()));
  } else {
    selectedDesktopTabKey_ = key;
    scheduleBuild();
  }
}

void ManagementScreen::handleImpersonateCompany(std::string apiKey, std::string appName) {
  // Runs on its own: a tenant switch must finish even when the console goes.
  async::detach(impersonate(this, lifetime_.weak(), std::move(apiKey), std::move(appName)));
}

async::Task<void> ManagementScreen::impersonate(ManagementScreen* self, async::LifetimeToken::Weak alive,
                                                std::string apiKey, std::string appName) {
  // The shared pointer and the by-value strings live in the coroutine frame, so they survive the
  // suspension even if the screen and the dashboard that asked are gone by then.
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  const bool switched = co_await auth->setTenant(std::move(apiKey));
  // The token has to be tested first: self may dangle after the wait, and pageShown() dereferences
  // it. The tenant switch itself is already done at this point; what is skipped is the reload and
  // the message.
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*self)) co_return;
  self->startLoad();
  // While the operator table still applies, this key has no row and buildDesktop() falls back to
  // "tabObservability".
  self->selectedDesktopTabKey_ = "tabSkillGap";
  self->scheduleBuild();
  if (switched) {
    ui::SnackBar::show(*self, "Modo de Simulação ativado: " + appName, kSimulationColour);
  } else {
    ui::SnackBar::show(*self, "Falha ao ativar o Modo de Simulação: " + appName, ui::colors::red);
  }
}

async::Task<void> ManagementScreen::exitSimulation(ManagementScreen* self, async::LifetimeToken::Weak alive) {
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  const bool left = co_await auth->exitSimulation();
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*self)) co_return;
  self->startLoad();
  // The counterpart of impersonate(): the operator lands on the first operator tab. If the tenant
  // table is still in force, the key has no row and the first tenant tab is shown instead.
  self->selectedDesktopTabKey_ = "tabObservability";
  self->scheduleBuild();
  if (!left) ui::SnackBar::show(*self, "Falha ao encerrar a simulação.", ui::colors::red);
}

async::Task<void> ManagementScreen::logout(ManagementScreen* self, async::LifetimeToken::Weak alive) {
  auto auth = sl().get<services::AuthService>();
  try {
    co_await auth->logout();
  } catch (const std::exception& e) {
    log::warning(std::string("console: sign-out failed: ") + e.what());
    // A failed sign-out leaves the console open as it was, with the reason in the log.
    co_return;
  }
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*self)) co_return;
  auto* navigator = ui::Navigator::of(*self);
  if (!navigator) co_return;
  ui::RouteSettings settings;
  settings.name = "LoginScreen";
  // The configuration is read after the sign-out, so the login page gets the value current at that
  // moment. This call removes the console's own route, so self must not be used after it.
  navigator->removeAllAndPush(std::make_unique<LoginScreen>(auth->configNotifier().value()), std::move(settings));
}

async::Task<void> ManagementScreen::showAddProductDialog(ManagementScreen* self, async::LifetimeToken::Weak alive) {
  std::optional<bool> saved = co_await AddProductDialog::show(*self);
  // An empty result and false both mean there is nothing new to show. As above, the token is
  // checked before self is dereferenced.
  if (!saved || !*saved || !alive.alive() || !ui::WidgetLifetime::pageShown(*self)) co_return;
  // Reads just the catalogue. A full load would bring up the spinner and rebuild the tab the user
  // is working in.
  if (auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*self)) async::detach(provider->fetchCatalog());
}

}  // namespace quorlen::app
