/*
 * Shows the employees as one scrolling surface: figure cards, search and filters, then a virtual
 * list of rows. Once attach() has found the provider, its notifications and the search, role,
 * order and filter controls only change query_ or set flags and call scheduleRefresh(). A single
 * idle callback then runs refreshNow(), which indexes the lists again if needed, rebuilds cards
 * and controls and fills listed_. That vector maps a row's position to a position in the
 * provider's employees, and the list makes its row widgets through it. Role changes and removals
 * run as detached coroutines that look whether the tab is still shown before giving feedback.
 */
#include "app/console/employees_tab.h"

#include <glibmm/main.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include "app/console/console_language.h"
#include "app/console/edit_employee_dialog.h"
#include "app/console/employee_csv_import_dialog.h"
#include "app/console/employee_row.h"
#include "app/console/management_provider.h"
#include "app/core/controls/wrapping_row.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/async/task.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::app {
namespace {

// The border on each side of the surface; on_size_allocate() takes it off twice to get the width
// left for the cards.
constexpr int kTabPadding = 16;
constexpr ui::Color kRolePurple{0xFFE040FB};

Gtk::Label* tabLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// The order of the two tests matters: once the tab is destroyed its pointer must not be followed,
// and the first test stops that. The coroutines below call this after waiting and before they
// touch the tab again.
bool tabStillShown(const async::LifetimeToken::Weak& alive, const Gtk::Widget* tab) {
  return alive.alive() && ui::WidgetLifetime::pageShown(*tab);
}

// The texts arrive by value because the coroutine suspends: its frame must own them after the menu
// handler that started it has returned.
async::Task<void> changeEmployeeRole(async::LifetimeToken::Weak alive, EmployeesTab* tab, ManagementProvider& provider,
                                     std::string id, std::string name, std::string role,
                                     const AppLocalizations* texts) {
  // The role is copied, not moved, as the message after the wait still needs it.
  async::Task<bool> change = provider.updateEmployeeRole(std::move(id), role);
  const bool ok = co_await change;
  if (!tabStillShown(alive, tab)) co_return;
  if (ok) {
    std::string upper = role == "manager" ? "MANAGER" : "USER";
    ui::SnackBar::show(
        *tab,
        texts->empRoleChangedBefore() + name + texts->empRoleChangedBetween() + upper + texts->empRoleChangedAfter(),
        kRolePurple);
  } else {
    ui::SnackBar::show(*tab, texts->empUpdateFailed(), ui::colors::red);
  }
}

// Holds a share of the provider, which keeps it alive through the dialog and the request even when
// the tab is destroyed in between. Without a provider it ends before asking anything.
async::Task<void> confirmEmployeeRemoval(async::LifetimeToken::Weak alive, EmployeesTab* tab,
                                         std::shared_ptr<ManagementProvider> provider, std::string id, std::string name,
                                         const AppLocalizations* texts) {
  if (!provider) co_return;
  ui::DialogBuilder<bool> builder = [name, texts](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_border_width(20);
    // The -1 leaves the height to the content, so a question that wraps onto more lines makes the
    // dialog taller.
    box->set_size_request(380, -1);
    box->pack_start(*tabLabel(texts->empRemoveTitle(), "font-weight: bold; font-size: 13pt;"), Gtk::PACK_SHRINK);
    auto* question = tabLabel(texts->empRemoveQuestionBefore() + name + texts->empRemoveQuestionAfter());
    question->set_line_wrap(true);
    question->set_max_width_chars(50);
    box->pack_start(*question, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    auto* cancel = Gtk::make_managed<Gtk::Button>(texts->empCancel());
    // Both buttons only close the dialog with a value. The coroutine that waits for it receives
    // that value and does the actual work.
    cancel->signal_clicked().connect([handle] { handle.close(false); });
    auto* remove = Gtk::make_managed<Gtk::Button>(texts->empRemoveConfirm());
    ui::addWidgetCss(*remove, "button { color: " + ui::inkCss(ui::colors::red) + "; border: 1px solid #F44336; }");
    remove->signal_clicked().connect([handle] { handle.close(true); });
    buttons->pack_start(*cancel, Gtk::PACK_SHRINK);
    buttons->pack_start(*remove, Gtk::PACK_SHRINK);
    box->pack_start(*buttons, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*tab, std::move(builder));
  // An empty optional differs from true just as false does, so anything but the confirm button's
  // answer ends without a request.
  const std::optional<bool> confirmed = co_await dialog;
  // A confirmed removal is sent even if the tab went meanwhile; only its
  // feedback needs the tab.
  if (confirmed != true) co_return;
  async::Task<bool> removal = provider->removeEmployee(std::move(id));
  const bool ok = co_await removal;
  if (!tabStillShown(alive, tab)) co_return;
  if (ok) {
    ui::SnackBar::show(*tab, name + texts->empRemovedAfter(), ui::colors::red);
  } else {
    ui::SnackBar::show(*tab, texts->empUpdateFailed(), ui::colors::red);
  }
}

}  // namespace

// The list's delegate reads provider_, listed_ and directory_ at the moment a row is wanted, not
// when it is set up. The body below builds just the fixed layout and its handlers, since the
// provider is unknown until attach() finds it.
EmployeesTab::EmployeesTab()
    : list_(ui::VirtualList::Delegate{[this](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
        // Between a notification and the refresh the index still points into
        // the former lists: build nothing from them.
        if (!provider_ || listsDirty_ || index >= listed_.size() || listed_[index] >= provider_->employees().size()) {
          return std::make_unique<Gtk::Box>();
        }
        const nlohmann::json& employee = provider_->employees()[listed_[index]];
        const std::string id = EmployeeRow::idOf(employee);
        EmployeeRow::Actions actions;
        // Both actions own what they need: the id, and a full copy of the employee for the menu. A
        // reference into the provider's list could dangle once that list changes while the row is
        // still on screen.
        actions.toggle = [this, id] { toggleExpanded(id); };
        actions.menu = [this, employee](const std::string& action) { onMenuAction(action, employee); };
        const bool training = trainingEnabled();
        // expanded_ keeps its ids while training is off, so the same rows open again when it is
        // switched back on.
        const bool expanded = training && expanded_.count(id) > 0;
        std::shared_ptr<CollaboratorPdiCard::Session> pdi;
        if (expanded) {
          // The first build of an expanded row finds an empty pointer here and fills it. Later
          // builds of the same row share that session until toggleExpanded() erases it.
          auto& session = pdiSessions_[id];
          if (!session) session = std::make_shared<CollaboratorPdiCard::Session>();
          pdi = session;
        }
        return std::make_unique<EmployeeRow>(employee, directory_.entriesOf(id), training, expanded,
                                             ConsoleLanguage::of(*this), std::move(actions), std::move(pdi));
      }}) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The surface scrolls as one: cards, filters and rows.
  surface_.set_border_width(kTabPadding);
  surface_.pack_start(cards_, Gtk::PACK_SHRINK);

  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  // The search text affects which rows are listed but neither the cards nor the controls, so
  // rowsOnly_ lets refreshNow() pass over both.
  search_.signal_changed().connect([this] {
    query_.search = search_.get_text().raw();
    search_.set_icon_from_icon_name(search_.get_text().empty() ? "" : "edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    rowsOnly_ = true;
    scheduleRefresh();
  });
  // Clearing the text raises the changed signal, so the clear icon takes the same path as typing
  // and needs no refresh of its own.
  search_.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) search_.set_text("");
  });
  searchRow_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  import_.signal_clicked().connect([this] { showCsvImportDialog(); });
  searchRow_.pack_end(import_, Gtk::PACK_SHRINK);
  surface_.pack_start(searchRow_, Gtk::PACK_SHRINK);

  const std::vector<std::pair<Gtk::Button*, EmployeeRoleFilter>> chips = {
      {&chipAll_, EmployeeRoleFilter::All},
      {&chipManagers_, EmployeeRoleFilter::Managers},
      {&chipCollaborators_, EmployeeRoleFilter::Collaborators}};
  // The chips live as long as the tab and just have their contents replaced. A click stores the
  // role; the highlight is drawn later by updateControls(), from query_.
  for (const auto& [chip, role] : chips) {
    chip->signal_clicked().connect([this, role = role] {
      query_.role = role;
      scheduleRefresh();
    });
    chipRow_.pack_start(*chip, Gtk::PACK_SHRINK);
  }
  sort_.set_tooltip_text("Ordenar lista");
  sort_.get_accessible()->set_name("Ordenar lista");
  sort_.set_halign(Gtk::ALIGN_END);
  sort_.set_hexpand(true);
  // The chips keep their whole names: on a phone the sort goes below them.
  surface_.pack_start(*makeWrappingRow(chipRow_, sort_, 8), Gtk::PACK_SHRINK);

  filterRow_.pack_start(filterLabel_, Gtk::PACK_SHRINK);
  filterRow_.pack_start(department_, Gtk::PACK_SHRINK);
  filterRow_.pack_start(region_, Gtk::PACK_SHRINK);
  surface_.pack_start(filterRow_, Gtk::PACK_SHRINK);

  empty_.set_margin_top(40);
  // Both follow the load state alone: a parent's show_all (the console adds
  // its views so) must not bring back the empty text over a failure.
  empty_.set_no_show_all(true);
  list_.set_no_show_all(true);
  surface_.pack_start(empty_, Gtk::PACK_SHRINK);
  surface_.pack_start(list_, Gtk::PACK_SHRINK);
  add(surface_);
  show_all();

  // The provider can be looked up only once the tab has its place in the widget tree, so each
  // change of hierarchy tries again. After a success attach() returns at once.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
}

// The pending idle callback captures this, so it must be cut off before the members it would use
// are destroyed.
EmployeesTab::~EmployeesTab() { idle_.disconnect(); }

// Reads the setting afresh on each call. Without an authentication service, training counts as
// off.
bool EmployeesTab::trainingEnabled() const {
  auto auth = sl().get<services::AuthService>();
  return auth && auth->configNotifier().value().enableTrainingProgress();
}

void EmployeesTab::attach() {
  if (provider_ || !ui::WidgetTree::isAnchored(*this)) return;
  provider_ = ui::StateScope::maybeRead<ManagementProvider>(*this);
  if (!provider_) return;
  // A notification marks the data as stale and leaves the reading to the refresh. Clearing
  // rowsOnly_ matters when the user has just typed: the cards and the filter menus also draw on
  // the provider and must be rebuilt with the rows.
  ui::WidgetLifetime::listen(*this, *provider_, [this] {
    listsDirty_ = true;
    cardsDirty_ = true;
    rowsOnly_ = false;
    scheduleRefresh();
  });
  // The first frame already shows cards, filters and the first rows.
  refreshNow();
}

// Changes that arrive before the idle callback runs share one refresh, because a callback already
// waiting is left as it is.
void EmployeesTab::scheduleRefresh() {
  if (idle_.connected()) return;
  // Never inside a handler of a widget the refresh replaces.
  idle_ = Glib::signal_idle().connect(
      [this] {
        refreshNow();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

// A width of 1032 leaves 1000 for the cards, three columns with training; one pixel more leaves
// 1001 and gives six. Only a different column count asks for new cards, so most resizing steps
// cost nothing. The rebuild is scheduled because children should not be replaced in the middle of
// an allocation.
void EmployeesTab::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::ScrolledWindow::on_size_allocate(allocation);
  const int width = allocation.get_width() - 2 * kTabPadding;
  if (width != cardsWidth_) {
    cardsWidth_ = width;
    if (EmployeeDirectory::columnsFor(width, trainingEnabled()) != columns_) {
      cardsDirty_ = true;
      scheduleRefresh();
    }
  }
}

void EmployeesTab::refreshNow() {
  // Cleared first, so that a change made during this refresh can schedule another one. A direct
  // call, as from attach(), also leaves no second run waiting.
  idle_.disconnect();
  if (!provider_) return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const bool training = trainingEnabled();
  // This must come before anything that reads directory_: the index still points into the former
  // lists, and the cards, the row order and the delegate all rely on it.
  if (listsDirty_) {
    directory_.reset(provider_->employees(), provider_->trainingReport());
    listsDirty_ = false;
  }
  const bool failed = provider_->employeesState() == ManagementProvider::LoadState::Failed;
  if (!rowsOnly_) {
    // The cards are rebuilt only for new data or another column count. The controls are redone on
    // every full refresh, since their labels and highlights depend on query_.
    if (cardsDirty_ || EmployeeDirectory::columnsFor(cardsWidth_, training) != columns_) buildCards(texts, training);
    updateControls(texts, training);
  }
  rowsOnly_ = false;
  // After a failed read no rows are listed, and the notice from buildCards() stands in their
  // place.
  listed_ = failed ? std::vector<std::size_t>() : directory_.listed(query_);
  const bool loaded = provider_->employeesState() == ManagementProvider::LoadState::Loaded;
  empty_.set_text(texts.empListEmpty());
  // Only a finished load can prove the list empty. In any other state the text stays hidden, even
  // with no rows.
  empty_.set_visible(loaded && listed_.empty());
  list_.set_visible(!listed_.empty());
  // Set last, because rows made from here on look up listed_, which must already hold the new
  // positions.
  list_.setRowCount(listed_.size());
}

void EmployeesTab::buildCards(const AppLocalizations& texts, bool training) {
  cardsDirty_ = false;
  // The old content leaves its parent before it is deleted. panels_ and infos_ hold plain pointers
  // into that content, so they must be emptied along with it.
  if (cardsContent_) cards_.remove(*cardsContent_);
  cardsContent_.reset();
  panels_.clear();
  infos_.clear();
  columns_ = EmployeeDirectory::columnsFor(cardsWidth_, training);
  if (provider_->employeesState() == ManagementProvider::LoadState::Failed) {
    // A failed read is no "zero employees".
    auto* failure = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
    auto* line = tabLabel(texts.loadFailedRefresh());
    line->set_xalign(0.5);
    failure->pack_start(*line, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_CENTER);
    // Only starts the fetch. The notice stays in place until a refresh runs buildCards() again.
    retry->signal_clicked().connect([this] {
      if (provider_) async::detach(provider_->fetchEmployees());
    });
    failure->pack_start(*retry, Gtk::PACK_SHRINK);
    failure->show_all();
    cards_.pack_start(*failure, Gtk::PACK_SHRINK);
    cardsContent_.reset(failure);
    return;
  }
  const EmployeeStatistics stats = directory_.statistics(provider_->departments(), provider_->regions());
  // Departments and regions have load states of their own, so either card can show a dash while
  // the other shows its count. A zero would claim that there are none.
  const bool sectorsFailed = provider_->departmentsState() == ManagementProvider::LoadState::Failed;
  const bool regionsFailed = provider_->regionsState() == ManagementProvider::LoadState::Failed;
  struct Card {
    const char* icon;
    std::string value;
    std::string label;
    std::string info;
  };
  std::vector<Card> cards = {{"system-users-symbolic", std::to_string(stats.total), texts.empStatTotal(), ""},
                             {"avatar-default-symbolic", std::to_string(stats.managers), texts.empManagers(), ""}};
  // These two are the only cards with an info text, so without training the loop below makes no
  // info buttons or panels.
  if (training) {
    cards.push_back({"applications-science-symbolic",
                     std::to_string(stats.activeUsers) + " / " + std::to_string(stats.total), texts.empStatActive(),
                     texts.empStatActiveInfo()});
    cards.push_back({"starred-symbolic", std::to_string(stats.completions), texts.empStatCompletions(),
                     texts.empStatCompletionsInfo()});
  }
  cards.push_back(
      {"go-home-symbolic", sectorsFailed ? "–" : std::to_string(stats.sectors), texts.empStatSectors(), ""});
  cards.push_back(
      {"mark-location-symbolic", regionsFailed ? "–" : std::to_string(stats.regions), texts.empStatRegions(), ""});

  auto* grid = new Gtk::Grid();
  cardsContent_.reset(grid);
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(16);
  grid->set_row_spacing(12);
  // Each card is an overlay: the body sets its size, and an info panel, where there is one, lies
  // over the body without moving the grid.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    body->pack_start(*Gtk::make_managed<Gtk::Image>(card.icon, Gtk::ICON_SIZE_DND), Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    words->pack_start(*tabLabel(card.value, "font-weight: bold; font-size: 18pt;"), Gtk::PACK_SHRINK);
    auto* labelLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* label = tabLabel(card.label, "opacity: 0.75;");
    ui::ShortenedText::ellipsize(*label);
    labelLine->pack_start(*label, Gtk::PACK_SHRINK);
    words->pack_start(*labelLine, Gtk::PACK_SHRINK);
    body->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    ui::addWidgetCss(*body, "box { background-color: alpha(currentColor, 0.05); border-radius: 12px; padding: 12px; }");
    overlay->add(*body);
    if (!card.info.empty()) {
      // The label serves as key in panels_, infos_ and both hover maps, so two cards with info
      // texts must not share a label. The handlers copy it because the cards vector ends with this
      // method.
      const std::string key = card.label;
      auto* info = Gtk::make_managed<Gtk::Button>();
      info->set_relief(Gtk::RELIEF_NONE);
      info->set_image(*Gtk::make_managed<Gtk::Image>("dialog-information-symbolic", Gtk::ICON_SIZE_MENU));
      info->get_accessible()->set_name(card.label + ": " + card.info);
      // Returning false passes the event on, so the button still draws its own hover state.
      info->signal_enter_notify_event().connect([this, key](GdkEventCrossing*) {
        setStatHover(hoverInfo_, key, true);
        return false;
      });
      info->signal_leave_notify_event().connect([this, key](GdkEventCrossing*) {
        setStatHover(hoverInfo_, key, false);
        return false;
      });
      // A pin keeps the panel open after the pointer has left. A second click on the same button
      // releases it, and a click on another button moves the pin there.
      info->signal_clicked().connect([this, key] {
        // At most one panel is pinned.
        if (pinned_ == key) {
          pinned_.reset();
        } else {
          pinned_ = key;
        }
        updatePanels();
      });
      labelLine->pack_start(*info, Gtk::PACK_SHRINK);
      infos_[key] = info;

      // Boxes and labels have no window of their own to receive pointer events, so the panel is an
      // event box.
      auto* panel = Gtk::make_managed<Gtk::EventBox>();
      panel->set_margin_start(76);
      panel->set_margin_end(8);
      panel->set_margin_top(8);
      panel->set_margin_bottom(8);
      panel->get_accessible()->set_name(card.info);
      auto* panelBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      panelBox->set_border_width(6);
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      // A text taller than the card scrolls inside the panel, so a long translation does not
      // enlarge the card.
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      auto* text = tabLabel(card.info, "color: white; font-size: 8pt;");
      text->set_line_wrap(true);
      text->set_justify(Gtk::JUSTIFY_FILL);
      scroller->add(*text);
      panelBox->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
      panelBox->pack_start(*tabLabel("✕", "color: white;"), Gtk::PACK_SHRINK);
      panel->add(*panelBox);
      ui::addWidgetCss(*panel, "eventbox { background-color: rgba(20, 20, 30, 0.92); border-radius: 8px; }");
      panel->signal_enter_notify_event().connect([this, key](GdkEventCrossing*) {
        setStatHover(hoverPanel_, key, true);
        return false;
      });
      panel->signal_leave_notify_event().connect([this, key](GdkEventCrossing* event) {
        // Moving onto the panel's own children is no leave.
        if (event->detail != GDK_NOTIFY_INFERIOR) setStatHover(hoverPanel_, key, false);
        return false;
      });
      panel->signal_button_release_event().connect([this, key](GdkEventButton*) {
        if (pinned_ == key) pinned_.reset();
        updatePanels();
        return true;
      });
      // The order matters: once no_show_all is set, show_all() on the panel would do nothing and
      // its children would stay hidden. From then on the grid's show_all() passes it by, and its
      // visibility is left to updatePanels().
      panel->show_all();
      panel->set_no_show_all(true);
      overlay->add_overlay(*panel);
      panels_[key] = panel;
    }
    // Fills row by row: in three columns, card 4 lands in column 1 of row 1, counted from zero.
    // columnsFor() gives at least 2, so the division has no zero case.
    grid->attach(*overlay, static_cast<int>(i) % columns_, static_cast<int>(i) / columns_);
  }
  grid->show_all();
  cards_.pack_start(*grid, Gtk::PACK_SHRINK);
  // The hover flags and the pin are kept by label and outlive the old widgets, so a panel that was
  // open before the rebuild opens again.
  updatePanels();
}

// Rebuilds the button's content each time, so a change of text, highlight or language needs no
// update in place. A null icon leaves the icon out.
void EmployeesTab::setButtonContent(Gtk::Button& button, const char* icon, const std::string& text, bool highlighted,
                                    bool arrow, bool shorten) {
  // Our own content, or a menu button's arrow that GTK made.
  ui::WidgetDisposal::takeOutChild(button);
  // The map owns each button's content, and on the first call the entry is empty. The assignment
  // at the end deletes the former box, which must have left the button by then.
  auto& owned = buttonContents_[&button];
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (icon) box->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  Gtk::Label* label = tabLabel(text, highlighted ? "color: " + ui::inkCss(kRolePurple) + "; font-weight: bold;" : "");
  // On a phone the search row and the filters share the row's width: their
  // texts shorten rather than push the row past the window.
  if (shorten) ui::ShortenedText::ellipsize(*label);
  box->pack_start(*label, Gtk::PACK_SHRINK);
  if (arrow)
    box->pack_start(*Gtk::make_managed<Gtk::Image>("pan-down-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  box->show_all();
  button.add(*box);
  owned = std::move(box);
}

// The info button and the panel keep separate flags, because moving from one to the other ends one
// hover and starts the next as two independent events. With a single flag, whichever event came
// last would decide.
void EmployeesTab::setStatHover(std::map<std::string, bool>& flags, const std::string& label, bool on) {
  flags[label] = on;
  updatePanels();
}

// Reading a label not seen before adds it as false, so flags need no setup when cards are built.
// An empty pin equals no label.
void EmployeesTab::updatePanels() {
  for (auto& [label, panel] : panels_) {
    const bool shown = hoverInfo_[label] || hoverPanel_[label] || pinned_ == label;
    panel->set_visible(shown);
  }
}

// Gives nullptr for a label without an info panel, which covers all of them while training is off
// or the load has failed. The pointer lasts until the next buildCards().
Gtk::Widget* EmployeesTab::statPanel(const std::string& label) const {
  auto found = panels_.find(label);
  return found == panels_.end() ? nullptr : found->second;
}

Gtk::Button* EmployeesTab::statInfo(const std::string& label) const {
  auto found = infos_.find(label);
  return found == infos_.end() ? nullptr : found->second;
}

Gtk::Button& EmployeesTab::roleChip(EmployeeRoleFilter role) {
  if (role == EmployeeRoleFilter::Managers) return chipManagers_;
  if (role == EmployeeRoleFilter::Collaborators) return chipCollaborators_;
  return chipAll_;
}

void EmployeesTab::fillMenu(Gtk::MenuButton& button,
                            const std::vector<std::pair<std::string, std::function<void()>>>& entries) {
  auto* popover = Gtk::make_managed<Gtk::Popover>(button);
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  items->set_border_width(4);
  // The entries vector does not outlive the call, so each handler copies its choice.
  for (const auto& [label, choose] : entries) {
    auto* item = Gtk::make_managed<Gtk::Button>();
    item->set_relief(Gtk::RELIEF_NONE);
    auto* text = tabLabel(label);
    item->add(*text);
    item->get_accessible()->set_name(label);
    // The choice changes query_ first, and the refresh then reads it. That refresh goes through
    // updateControls() and replaces this very menu, so it has to wait for the idle callback and
    // must not run inside the click.
    item->signal_clicked().connect([this, popover, choose = choose] {
      popover->popdown();
      choose();
      scheduleRefresh();
    });
    items->pack_start(*item, Gtk::PACK_SHRINK);
  }
  items->show_all();
  popover->add(*items);
  button.set_popover(*popover);
}

// Runs on each full refresh, which is how a new language, a changed choice or new department and
// region names reach the controls. The accessible names are set separately because each button's
// text sits inside a box.
void EmployeesTab::updateControls(const AppLocalizations& texts, bool training) {
  search_.set_placeholder_text(texts.empSearchHint());
  search_.get_accessible()->set_name(texts.empSearchHint());
  setButtonContent(import_, "document-send-symbolic", texts.empImportButton(), false, false);
  import_.get_accessible()->set_name(texts.empImportButton());
  setButtonContent(chipAll_, nullptr, texts.empAll(), query_.role == EmployeeRoleFilter::All, false, false);
  setButtonContent(chipManagers_, nullptr, texts.empManagers(), query_.role == EmployeeRoleFilter::Managers, false,
                   false);
  setButtonContent(chipCollaborators_, nullptr, texts.empCollaborators(),
                   query_.role == EmployeeRoleFilter::Collaborators, false, false);
  chipAll_.get_accessible()->set_name(texts.empAll());
  chipManagers_.get_accessible()->set_name(texts.empManagers());
  chipCollaborators_.get_accessible()->set_name(texts.empCollaborators());

  // An order chosen before training progress was switched off stays, with
  // its label, until another is chosen.
  const bool active = query_.order == EmployeeOrder::MostActive;
  setButtonContent(sort_, active ? "go-up-symbolic" : "view-sort-ascending-symbolic",
                   active ? texts.empSortActive() : texts.empSortName(), false, true, false);
  std::vector<std::pair<std::string, std::function<void()>>> orders = {
      {texts.empSortName(), [this] { query_.order = EmployeeOrder::NameAscending; }}};
  // Ordering by activity is offered only while training progress is on.
  if (training) orders.push_back({texts.empSortActive(), [this] { query_.order = EmployeeOrder::MostActive; }});
  fillMenu(sort_, orders);

  filterLabel_.set_text(texts.empFilterLabel());
  auto nameMenu = [&](Gtk::MenuButton& button, EmployeeNameFilter& filter, const std::vector<std::string>& names,
                      const char* icon, const std::string& title, const std::string& noneLabel) {
    // A name filter shows its name even if the provider's list no longer contains it, so the user
    // can still see why rows are missing.
    std::string shown = texts.empAll();
    if (filter.kind == EmployeeNameFilter::Kind::Missing) shown = noneLabel;
    if (filter.kind == EmployeeNameFilter::Kind::Name) shown = filter.name;
    setButtonContent(button, icon, shown, filter.kind != EmployeeNameFilter::Kind::All, true);
    button.set_tooltip_text(title);
    button.get_accessible()->set_name(title);
    // The handlers refer to the filter inside query_, which lives as long as the tab, whereas
    // names are copied because the provider's list may change under an open menu.
    std::vector<std::pair<std::string, std::function<void()>>> entries = {
        {texts.empAll(), [&filter] { filter = EmployeeNameFilter::all(); }},
        {noneLabel, [&filter] { filter = EmployeeNameFilter::missing(); }}};
    for (const std::string& name : names) {
      // Blank names get no entry; people without a department or region are reached through the
      // entry for missing values.
      if (!name.empty()) entries.push_back({name, [&filter, name] { filter = EmployeeNameFilter::named(name); }});
    }
    fillMenu(button, entries);
  };
  nameMenu(department_, query_.department, provider_->departments(), "go-home-symbolic", texts.empSector(),
           texts.empNoSector());
  nameMenu(region_, query_.region, provider_->regions(), "mark-location-symbolic", texts.empRegion(),
           texts.empNoRegion());
}

// Needs a provider. A position outside listed_, or one that no longer fits the employees, throws
// std::out_of_range.
const nlohmann::json& EmployeesTab::listedEmployee(std::size_t position) const {
  return provider_->employees().at(listed_.at(position));
}

// Gives nullptr when the widget there is not an employee row, as with the blank box the delegate
// makes while the lists are stale.
EmployeeRow* EmployeesTab::rowAt(std::size_t position) const {
  return dynamic_cast<EmployeeRow*>(list_.rowAt(position));
}

void EmployeesTab::toggleExpanded(const std::string& id) {
  if (!trainingEnabled()) return;
  // Collapsing drops the plan; expanding again asks anew.
  pdiSessions_.erase(id);
  // erase() reports whether the id was there, so this one line flips the state: an expanded id is
  // removed, and any other is inserted.
  if (!expanded_.erase(id)) expanded_.insert(id);
  // Not inside the row's own handler: the rows are made again.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] { list_.refreshRows(); }), Glib::PRIORITY_HIGH_IDLE);
}

// Works on the copy of the employee held by the row's handler, so the action concerns the person
// as shown when that row was built. The action texts are those set in EmployeeRow's menu, and an
// unknown one does nothing.
void EmployeesTab::onMenuAction(const std::string& action, const nlohmann::json& employee) {
  if (!provider_) return;
  // Kept as a pointer because the coroutines started below take it along past the end of this
  // method.
  const AppLocalizations* texts = &ConsoleLanguage::of(*this);
  const std::string id = EmployeeRow::idOf(employee);
  const std::string name = EmployeeRow::nameOf(employee);
  if (action == "edit_profile") {
    EditEmployeeDialog::show(*this, employee, *provider_);
  } else if (action == "change_role") {
    // The weak token lets the detached coroutine find out after its wait whether the tab still
    // exists.
    async::detach(
        changeEmployeeRole(lifetime_.weak(), this, *provider_, id, name, EmployeeRow::nextRole(employee), texts));
  } else if (action == "copy_email") {
    const std::string email = EmployeeRow::emailOf(employee);
    if (auto clipboard = sl().get<services::ClipboardService>()) clipboard->setText(email);
    ui::SnackBar::show(*this, texts->empEmailCopiedBefore() + email + texts->empEmailCopiedAfter(), ui::colors::green);
  } else if (action == "remove") {
    async::detach(confirmEmployeeRemoval(lifetime_.weak(), this, ui::StateScope::maybeShare<ManagementProvider>(*this),
                                         id, name, texts));
  }
}

void EmployeesTab::showCsvImportDialog() {
  if (!provider_) return;
  ManagementProvider& provider = *provider_;
  const AppLocalizations* texts = &ConsoleLanguage::of(*this);
  // The import can report after the user has left the page, so the message appears only while the
  // tab is shown. The callback is bound to the tab's lifetime and is copied into the dialog, which
  // reports its outcome through it.
  auto result = lifetime_.wrap([this](const std::string& text) {
    if (ui::WidgetLifetime::pageShown(*this)) ui::SnackBar::show(*this, text, ui::colors::green);
  });
  ui::DialogBuilder<bool> builder = [&provider, texts,
                                     result](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<EmployeeCsvImportDialog>(provider, *texts, std::move(handle), result);
  };
  // A click outside does not close it.
  async::detach(ui::showDialog<bool>(*this, std::move(builder), false));
}

}  // namespace quorlen::app
