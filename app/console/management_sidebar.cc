/*
 * Builds the console's side column as a header, a scrolled list of items and a profile card,
 * choosing the items from the signed-in user's role, a running tenant simulation and the shop
 * setting. The constructor and update() both go through build(), which replaces the whole column
 * and reads the selected key and the collapsed state while making it. A click changes nothing
 * here: it hands a key to onItemSelected_ or calls onToggleCollapse_, and a new state comes back
 * in through update(). Only the width outlives a rebuild, sliding by a tick callback. The widget
 * pointers kept for lookups belong to the current column and go stale with the next build().
 */
#include "app/console/management_sidebar.h"

#include <cmath>

#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>

#include "app/console/admin_change_password_dialog.h"
#include "app/console/console_language.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// In microseconds, the unit of the frame clock's get_frame_time(), so the slide takes a quarter of
// a second.
constexpr gint64 kSidebarAnimationUs = 250000;

// A row of the section tables in build(). It carries no label, since that is looked up by key in
// the console's language when the item is made.
struct SidebarEntry {
  const char* key;
  const char* icon;
};

// The image is managed, so the container or button it is put into owns it; a caller must give it a
// parent.
Gtk::Image& sidebarIcon(const std::string& name) {
  return *Gtk::make_managed<Gtk::Image>(name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
}

// Without default settings this answers false, and the width then jumps instead of sliding.
bool sidebarAnimationsOn() {
  auto settings = Gtk::Settings::get_default();
  return settings && settings->property_gtk_enable_animations().get_value();
}

}  // namespace

// width_ starts equal to targetWidth_, so the first showing has its final width at once and
// nothing slides in.
ManagementSidebar::ManagementSidebar(std::string selectedKey, std::function<void(const std::string&)> onItemSelected,
                                     bool isSidebarCollapsed, std::function<void()> onToggleCollapse)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      selectedKey_(std::move(selectedKey)),
      onItemSelected_(std::move(onItemSelected)),
      collapsed_(isSidebarCollapsed),
      onToggleCollapse_(std::move(onToggleCollapse)),
      targetWidth_(isSidebarCollapsed ? kCollapsedWidth : kExpandedWidth),
      width_(targetWidth_) {
  set_name("management-sidebar");
  // On the screen: the item rules reach the buttons and labels inside. The
  // accent's text takes its ink, so that it reads in both schemes.
  const std::string ink = ui::inkCss(std::string("#7C3AED"));
  ui::addScreenCss(
      "#management-sidebar { background-color: @theme_base_color; border-right: 1px solid "
      "alpha(@theme_fg_color, 0.1); } "
      "#management-sidebar button.sidebar-item.selected { background-color: alpha(#7C3AED, 0.12); "
      "border: 1px solid alpha(#7C3AED, 0.5); color: " +
      ink + "; } #management-sidebar button.sidebar-item.selected label { font-weight: bold; color: " + ink +
      "; } #management-sidebar button.sidebar-item.back { background-color: alpha(#7C3AED, 0.06); color: " + ink +
      "; } #management-sidebar button.sidebar-item.back label { font-weight: bold; } "
      "#management-sidebar label.section { font-size: 10px; letter-spacing: 1px; opacity: 0.6; }");
  // The -1 leaves the height to the layout; only the width is imposed.
  set_size_request(targetWidth_, -1);
  build();
}

// The two connections and the tick callback call back into this object, so they are cut before its
// members go. A tickId_ of 0 means that no callback is installed.
ManagementSidebar::~ManagementSidebar() {
  keepScroll_.disconnect();
  keepChosenShown_.disconnect();
  if (tickId_) remove_tick_callback(tickId_);
}

// The column is rebuilt even if neither value changed. The flip must be worked out before
// collapsed_ is overwritten, and both members must be set before build(), which reads them. The
// contents take their new form at once, while the width follows over the next frames.
void ManagementSidebar::update(std::string selectedKey, bool isSidebarCollapsed) {
  selectedKey_ = std::move(selectedKey);
  const bool flipped = isSidebarCollapsed != collapsed_;
  collapsed_ = isSidebarCollapsed;
  build();
  if (flipped) animateTo(collapsed_ ? kCollapsedWidth : kExpandedWidth);
}

// A slide still under way is dropped and the new one starts from the width reached so far, so
// toggling twice quickly turns round without a jump.
void ManagementSidebar::animateTo(int width) {
  targetWidth_ = width;
  if (tickId_) {
    remove_tick_callback(tickId_);
    tickId_ = 0;
  }
  // An unmapped widget has no frames on screen to slide through, so it takes its final width
  // directly.
  if (!sidebarAnimationsOn() || !get_mapped()) {
    width_ = width;
    set_size_request(width, -1);
    return;
  }
  fromWidth_ = width_;
  // Zero marks a slide that has not started: the first tick puts its own frame time here, so the
  // wait before that frame does not count towards the duration.
  animationStart_ = 0;
  tickId_ = add_tick_callback(sigc::mem_fun(*this, &ManagementSidebar::onTick));
}

bool ManagementSidebar::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (!animationStart_) animationStart_ = now;
  // Progress is capped at 1, so a late frame cannot overshoot. After 62500 of the 250000
  // microseconds t is 0.25 and eased is 4 * 0.25³ = 0.0625; at half time both are 0.5. At t = 1
  // eased is exactly 1, so the last frame lands on the target width.
  const double t = std::min(1.0, double(now - animationStart_) / double(kSidebarAnimationUs));
  // Ease in and out.
  const double eased = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
  width_ = fromWidth_ + (targetWidth_ - fromWidth_) * eased;
  // width_ keeps its unrounded value for the next slide to start from; only the request to GTK is
  // in whole pixels.
  set_size_request(int(std::lround(width_)), -1);
  if (t < 1.0) return true;
  // Returning false makes GTK drop the callback, so the id is cleared first; otherwise animateTo()
  // or the destructor would remove an id that no longer exists.
  tickId_ = 0;
  return false;
}

// Covers the section titles and the two item labels not taken from ConsoleLanguage::tabLabel().
// The keys are those of the texts, not of the items: the "go_back" item asks for
// "back_to_dashboard". An unknown key gives an empty string.
std::string ManagementSidebar::translation(const AppLocalizations& texts, const std::string& key) {
  if (key == "diagnostics") return texts.consoleSectionDiagnostics();
  if (key == "learning") return texts.consoleSectionLearning();
  if (key == "engagement") return texts.consoleSectionEngagement();
  if (key == "reports") return texts.consoleSectionReports();
  if (key == "settings") return texts.consoleSectionSettings();
  if (key == "commerce") return texts.consoleCommerce();
  if (key == "back_to_dashboard") return texts.consoleBackToDashboard();
  return "";
}

void ManagementSidebar::build() {
  // A new tab rebuilds the column: it keeps the place the user scrolled to.
  const double scrolledTo = scroller_ ? scroller_->get_vadjustment()->get_value() : 0;
  // Both handlers hold raw pointers into the old column, so they are cut before it is taken down.
  keepScroll_.disconnect();
  keepChosenShown_.disconnect();
  scroller_ = nullptr;
  // This only takes the old column out of the box. It is destroyed, with its managed children,
  // when content_ is assigned below, so the lookups and pointers are emptied in between. Those
  // left null here stay null if the collapsed form does not make their widget.
  if (content_) remove(*content_);
  itemKeys_.clear();
  items_.clear();
  labels_.clear();
  sectionTitles_.clear();
  logout_ = nullptr;
  cardName_ = nullptr;
  cardRole_ = nullptr;
  headerTitle_ = nullptr;

  // The session is read anew at each build, so a change of user, simulation or shop setting shows
  // at the next one. With no user signed in, isAdmin is false.
  auto auth = sl().get<services::AuthService>();
  const auto& user = auth->currentUser();
  const bool isAdmin = user && user->role() == "admin";
  const bool simulating = auth->isSimulatingTenant();
  const bool shop = auth->configNotifier().value().enableShoppableLink();
  const AppLocalizations& texts = ConsoleLanguage::of(*this);

  content_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content_->pack_start(buildHeader(isAdmin), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A visible bar says that more items lie below.
  scroller->set_overlay_scrolling(false);
  scroller_ = scroller;
  if (scrolledTo > 0) {
    // The new list's extent is known once it is laid out.
    Gtk::Adjustment* adjustment = scroller->get_vadjustment().get();
    // An adjustment clamps its value to upper minus page size, so setting it too early would lose
    // the place. With a place of 300 and a page of 500, an upper of 700 allows only 200 and the
    // handler waits; at 900 it allows 400 and 300 is set. If the new list is too short to reach
    // the place, it stays at the top.
    keepScroll_ = adjustment->signal_changed().connect([this, adjustment, scrolledTo] {
      if (adjustment->get_upper() - adjustment->get_page_size() < scrolledTo) return;
      adjustment->set_value(scrolledTo);
      keepScroll_.disconnect();
    });
  }
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  list->set_border_width(8);
  // A simulation comes first, so whoever runs one gets the way out of it and no "go_back". An
  // admin outside a simulation gets neither item.
  if (simulating) {
    buildSidebarItem(*list, "go-previous-symbolic", "exit_simulation", "Encerrar Simulação");
    list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  } else if (!isAdmin) {
    buildSidebarItem(*list, "edit-clear-symbolic", "go_back", translation(texts, "back_to_dashboard"));
    list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  }
  // An admin who simulates a company falls to the other branch and sees that company's sections,
  // not the two platform items.
  if (isAdmin && !simulating) {
    buildCategoryHeader(*list, "Observabilidade & Infraestrutura");
    buildSidebarItem(*list, "network-server-symbolic", "tabObservability", "Saúde & Telemetria");
    buildSidebarItem(*list, "network-workgroup-symbolic", "tabCompanies", "Empresas & Limites");
  } else {
    struct Section {
      const char* key;
      std::vector<SidebarEntry> entries;
    };
    std::vector<Section> sections = {
        {"diagnostics", {{"tabSkillGap", "x-office-presentation-symbolic"}, {"tabEmployees", "system-users-symbolic"}}},
        {"learning",
         {{"tabFactory", "camera-video-symbolic"},
          {"tabCurator", "document-edit-symbolic"},
          {"tabContent", "video-x-generic-symbolic"},
          {"tabTracks", "accessories-dictionary-symbolic"},
          {"tabOjt", "object-select-symbolic"}}},
        {"engagement",
         {{"tabModeration", "security-medium-symbolic"},
          {"tabRewards", "starred-symbolic"},
          {"tabNudges", "alarm-symbolic"}}},
        {"reports", {{"tabCompliance", "emblem-documents-symbolic"}}},
        {"settings",
         {{"tabBilling", "accessories-calculator-symbolic"},
          {"tabBranding", "applications-graphics-symbolic"},
          {"tabSecurity", "security-high-symbolic"}}},
    };
    // Index 3 is "reports", so the shop's item comes after "tabCompliance". The index depends on
    // the order of the table above: a section inserted before it would move the item elsewhere.
    if (shop) sections[3].entries.push_back({"tabCommerce", "emblem-shared-symbolic"});
    for (const Section& section : sections) {
      buildCategoryHeader(*list, translation(texts, section.key));
      for (const SidebarEntry& entry : section.entries) {
        const std::string key = entry.key;
        const std::string label =
            key == "tabCommerce" ? translation(texts, "commerce") : ConsoleLanguage::tabLabel(texts, key);
        buildSidebarItem(*list, entry.icon, key, label);
      }
    }
  }
  scroller->add(*list);
  content_->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // Opened on an item low in the list (no place of the user's to keep):
  // bring it into view once it has its place.
  auto chosen = items_.find(selectedKey_);
  // Runs only when no scroll place is being restored, so the two handlers never compete for the
  // adjustment. A selected key without an item in this list is simply not found.
  if (scrolledTo <= 0 && chosen != items_.end()) {
    Gtk::Button* item = chosen->second;
    keepChosenShown_ = item->signal_size_allocate().connect([this, item, scroller](Gtk::Allocation&) {
      int x = 0, y = 0;
      Gtk::Widget* viewport = scroller->get_child();
      // A height of 1 or less means that the viewport or the item has not been laid out yet; a
      // later allocation tries again.
      if (!viewport || viewport->get_allocated_height() <= 1 || item->get_allocated_height() <= 1) return;
      if (!item->translate_coordinates(*viewport, 0, 0, x, y)) return;
      keepChosenShown_.disconnect();
      auto adjustment = scroller->get_vadjustment();
      // y is measured from the visible top of the viewport, so adding the scroll value gives the
      // item's place in the whole list. With value 0, page 400, y 600 and height 48, bottom is 648
      // and the list scrolls to 248, which puts the item at the lower edge. An item already in
      // view moves nothing.
      const double bottom = adjustment->get_value() + y + item->get_allocated_height();
      if (bottom > adjustment->get_value() + adjustment->get_page_size())
        adjustment->set_value(bottom - adjustment->get_page_size());
    });
  }

  const std::string name = user ? user->username() : "Gestor";
  const std::string role = user ? user->role() : "Manager";
  content_->pack_end(buildUserProfileCard(name, role), Gtk::PACK_SHRINK);

  pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 widgets start hidden, so a rebuilt column would stay invisible without this.
  content_->show_all();
}

// Collapsed, the header holds only the toggle button, centred, and headerTitle_ stays null as
// build() left it.
Gtk::Widget& ManagementSidebar::buildHeader(bool isAdmin) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_size_request(-1, 72);
  header->set_border_width(12);
  if (!collapsed_) {
    auto& badge = sidebarIcon(isAdmin ? "preferences-system-symbolic" : "view-grid-symbolic");
    ui::addWidgetCss(badge, isAdmin ? "image { color: #7C3AED; }" : "image { color: #2196F3; }");
    header->pack_start(badge, Gtk::PACK_SHRINK);
    headerTitle_ = Gtk::make_managed<Gtk::Label>(isAdmin ? "Quorlen Admin" : "Quorlen B2B");
    headerTitle_->set_xalign(0);
    ui::ShortenedText::ellipsize(*headerTitle_);
    ui::addWidgetCss(*headerTitle_, "label { font-weight: bold; font-size: 16px; }");
    header->pack_start(*headerTitle_, Gtk::PACK_EXPAND_WIDGET);
  }
  collapse_ = Gtk::make_managed<Gtk::Button>();
  collapse_->set_relief(Gtk::RELIEF_NONE);
  collapse_->set_image(sidebarIcon(collapsed_ ? "open-menu-symbolic" : "view-more-symbolic"));
  const char* tip = collapsed_ ? "Expandir Menu" : "Recolher Menu";
  collapse_->set_tooltip_text(tip);
  collapse_->get_accessible()->set_name(tip);
  collapse_->signal_clicked().connect([this] {
    // Calling an empty std::function throws, so a sidebar made without a callback ignores the
    // click.
    if (onToggleCollapse_) onToggleCollapse_();
  });
  if (collapsed_) {
    collapse_->set_halign(Gtk::ALIGN_CENTER);
    header->pack_start(*collapse_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    header->pack_end(*collapse_, Gtk::PACK_SHRINK);
  }
  return *header;
}

// Collapsed, a separator stands in for the title and sectionTitles_ gets no entry.
void ManagementSidebar::buildCategoryHeader(Gtk::Box& into, const std::string& title) {
  if (collapsed_) {
    into.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK, 8);
    return;
  }
  // Glib::ustring uppercases whole UTF-8 characters, so accented letters in a title are converted
  // too.
  const std::string shown = Glib::ustring(title).uppercase();
  sectionTitles_.push_back(shown);
  auto* label = Gtk::make_managed<Gtk::Label>(shown);
  label->set_xalign(0);
  label->get_style_context()->add_class("section");
  label->set_margin_top(16);
  label->set_margin_bottom(4);
  label->set_margin_start(8);
  into.pack_start(*label, Gtk::PACK_SHRINK);
}

// Adds one item and records it for the lookups: itemKeys_ keeps the order shown, items_ and
// labels_ go by key. A key used twice in one build would stand twice in itemKeys_, while the maps
// would hold only the later button and label.
void ManagementSidebar::buildSidebarItem(Gtk::Box& into, const std::string& icon, const std::string& key,
                                         const std::string& label) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_size_request(-1, 48);
  button->get_style_context()->add_class("sidebar-item");
  // The highlight is set only while the button is made, which is why a new selection needs a
  // rebuild.
  if (key == selectedKey_) button->get_style_context()->add_class("selected");
  if (key == "go_back") {
    button->get_style_context()->add_class("back");
    // The console's own way back: no second one above it, and the back keys press it.
    ui::Navigator::markBackControl(*button);
  }
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto& image = sidebarIcon(icon);
  if (collapsed_) {
    line->set_halign(Gtk::ALIGN_CENTER);
    line->pack_start(image, Gtk::PACK_SHRINK);
    // With no text beside the icon, the tooltip carries the label; the accessible name is set in
    // both forms.
    button->set_tooltip_text(label);
  } else {
    line->pack_start(image, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    ui::ShortenedText::ellipsize(*text);
    text->set_single_line_mode(true);
    line->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  }
  button->add(*line);
  button->get_accessible()->set_name(label);
  button->signal_clicked().connect([this, key] {
    if (onItemSelected_) onItemSelected_(key);
  });
  into.pack_start(*button, Gtk::PACK_SHRINK);
  itemKeys_.push_back(key);
  items_[key] = button;
  labels_[key] = label;
}

// The avatar, the name block and the key button all open the same password dialog. Collapsed, only
// the avatar is made, so cardName_, cardRole_ and logout_ stay null.
Gtk::Widget& ManagementSidebar::buildUserProfileCard(const std::string& name, const std::string& role) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string password = texts.consolePasswordChange();
  const bool isAdmin = role == "admin";
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  card->set_border_width(12);

  const Glib::ustring full(name);
  // Takes the first character rather than the first byte, so "érica" gives "É" and not half a
  // letter. An empty name gives "G".
  avatarLetter_ = full.empty() ? "G" : std::string(full.substr(0, 1).uppercase());
  avatar_ = Gtk::make_managed<Gtk::Button>(avatarLetter_);
  avatar_->set_name("sidebar-avatar");
  ui::addWidgetCss(*avatar_, std::string("#sidebar-avatar { border-radius: 50%; min-width: 36px; min-height: 36px; "
                                         "font-weight: bold; color: white; background-image: none; "
                                         "background-color: ") +
                                 (isAdmin ? "#7C3AED" : "#2196F3") + "; }");
  avatar_->set_tooltip_text(password);
  avatar_->get_accessible()->set_name(password);
  avatar_->signal_clicked().connect([this] { openPasswordDialog(); });
  if (collapsed_) {
    avatar_->set_halign(Gtk::ALIGN_CENTER);
    card->pack_start(*avatar_, Gtk::PACK_EXPAND_WIDGET);
    return *card;
  }
  card->pack_start(*avatar_, Gtk::PACK_SHRINK);

  auto* identity = Gtk::make_managed<Gtk::Button>();
  identity->set_relief(Gtk::RELIEF_NONE);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  cardName_ = Gtk::make_managed<Gtk::Label>(name);
  cardName_->set_xalign(0);
  ui::ShortenedText::ellipsize(*cardName_);
  cardRole_ = Gtk::make_managed<Gtk::Label>(Glib::ustring(role).uppercase());
  cardRole_->set_xalign(0);
  ui::ShortenedText::ellipsize(*cardRole_);
  ui::addWidgetCss(*cardRole_, "label { font-size: 10px; opacity: 0.6; }");
  lines->pack_start(*cardName_, Gtk::PACK_SHRINK);
  lines->pack_start(*cardRole_, Gtk::PACK_SHRINK);
  identity->add(*lines);
  identity->get_accessible()->set_name(password);
  identity->signal_clicked().connect([this] { openPasswordDialog(); });
  card->pack_start(*identity, Gtk::PACK_EXPAND_WIDGET);

  auto* key = Gtk::make_managed<Gtk::Button>();
  key->set_relief(Gtk::RELIEF_NONE);
  key->set_image(sidebarIcon("dialog-password-symbolic"));
  key->set_tooltip_text(password);
  key->get_accessible()->set_name(password);
  key->signal_clicked().connect([this] { openPasswordDialog(); });
  card->pack_start(*key, Gtk::PACK_SHRINK);

  logout_ = Gtk::make_managed<Gtk::Button>();
  logout_->set_relief(Gtk::RELIEF_NONE);
  logout_->set_image(sidebarIcon("system-log-out-symbolic"));
  logout_->set_tooltip_text("Sair da Conta");
  logout_->get_accessible()->set_name("Sair da Conta");
  // Leaving the account goes through the same callback as the items, under a key that is not
  // recorded in items_, so item("logout") finds nothing.
  logout_->signal_clicked().connect([this] {
    if (onItemSelected_) onItemSelected_("logout");
  });
  card->pack_start(*logout_, Gtk::PACK_SHRINK);
  return *card;
}

// The dialog's task is detached: the click handler returns without waiting for it, and its result
// is not used here.
void ManagementSidebar::openPasswordDialog() { async::detach(AdminChangePasswordDialog::show(*this)); }

std::string ManagementSidebar::itemLabel(const std::string& key) const {
  auto found = labels_.find(key);
  return found == labels_.end() ? std::string() : found->second;
}

// The button belongs to the current column, so the pointer must not be kept across an update().
// Null means that the key has no item in this build.
Gtk::Button* ManagementSidebar::item(const std::string& key) const {
  auto found = items_.find(key);
  return found == items_.end() ? nullptr : found->second;
}

// Reads the style class on the button rather than selectedKey_, so it tells what is shown; a
// selected key without an item gives false.
bool ManagementSidebar::isHighlighted(const std::string& key) const {
  Gtk::Button* button = item(key);
  return button && button->get_style_context()->has_class("selected");
}

// These three read the labels on screen and give an empty string while the sidebar is collapsed,
// when the labels do not exist.
std::string ManagementSidebar::cardName() const { return cardName_ ? std::string(cardName_->get_text()) : ""; }
std::string ManagementSidebar::cardRole() const { return cardRole_ ? std::string(cardRole_->get_text()) : ""; }
std::string ManagementSidebar::headerTitle() const { return headerTitle_ ? std::string(headerTitle_->get_text()) : ""; }

}  // namespace quorlen::app
