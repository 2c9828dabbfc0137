/*
 * Shows a learner's badges as a grid of tiles and opens a dialog for the one clicked. The list
 * lives in GamificationProvider: build reads it and watches it, so a change there produces a
 * spinner, a message card or a fresh grid inside body_. The first mapping of the widget queues the
 * request for the list. Both build and the resize handler use columns_, which is 0 whenever no
 * grid is up and otherwise tells whether a new width needs another layout.
 */
#include "app/account/badges_grid_view.h"

#include <cstdio>

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "app/account/badge_tile.h"
#include "app/account/gamification_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/web_safe_blur.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

namespace {

// One row of the badge table: the key that selects it, the icon-theme name, and the packed colour
// value that is handed unchanged to ui::Color.
struct BadgeLook {
  const char* key;
  const char* icon;
  std::uint32_t colour;
};

// Nearest symbols of the icon theme; the colours are the design's own.
constexpr BadgeLook kLooks[] = {
    {"first_step", "emoji-people-symbolic", 0xFF66BB6A},
    {"active_learner", "accessories-dictionary-symbolic", 0xFF42A5F5},
    {"marathoner", "emoji-activities-symbolic", 0xFFFFA726},
    {"fast_mind", "weather-storm-symbolic", 0xFF26C6DA},
    {"quiz_master", "x-office-document-symbolic", 0xFFFFB300},
    {"perfect_score", "emblem-default-symbolic", 0xFFAB47BC},
    {"trailblazer", "find-location-symbolic", 0xFF26A69A},
    {"specialist", "emblem-system-symbolic", 0xFFEF5350},
};
// Used for keys missing from the table. Its own key is never compared, because lookOf walks only
// kLooks.
constexpr BadgeLook kOtherLook = {"", "starred-symbolic", 0xFF448AFF};

// Linear search with an exact, case-sensitive match: "marathoner" finds its row, "Marathoner" gets
// kOtherLook. The reference points at a constant of static duration, so callers may keep it or the
// icon pointer inside it.
const BadgeLook& lookOf(const std::string& key) {
  for (const BadgeLook& look : kLooks) {
    if (key == look.key) return look;
  }
  return kOtherLook;
}

// The provider joins this widget's own style context, so the rules do not reach its children; each
// child that needs a look gets its own call. The CSS has to parse, since gtkmm throws on a syntax
// error.
void gridStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The label is managed, so the box owns it and the returned reference is good only while the box
// holds it.
Gtk::Label& gridLabel(Gtk::Box& box, const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(40);
  if (!css.empty()) gridStyle(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

}  // namespace

BadgesGridView::BadgesGridView()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  pack_start(body_, Gtk::PACK_SHRINK);
  show_all();
}

BadgesGridView::~BadgesGridView() = default;

// Each limit belongs to the wider layout: 850 gives 6 columns, 849 gives 5, and anything below 600
// gives 4. The result must never be 0, since build divides by it and columns_ uses 0 for "no
// grid".
int BadgesGridView::columnsForWidth(int width) {
  if (width >= 1200) return 8;
  if (width >= 850) return 6;
  if (width >= 600) return 5;
  return 4;
}

const char* BadgesGridView::iconName(const std::string& key) { return lookOf(key).icon; }

ui::Color BadgesGridView::colour(const std::string& key) { return ui::Color(lookOf(key).colour); }

// The number goes between two translated halves, so each language decides what stands before and
// after it. A type not listed here gets the general sentence, without the number.
std::string BadgesGridView::requirementText(const BadgeModel& badge, const AppLocalizations& l10n) {
  const std::string n = std::to_string(badge.requirementValue());
  const std::string& type = badge.requirementType();
  if (type == "videos_watched") return l10n.badgeVideosWatchedBefore() + n + l10n.badgeVideosWatchedAfter();
  if (type == "quizzes_passed") return l10n.badgeQuizzesPassedBefore() + n + l10n.badgeQuizzesPassedAfter();
  if (type == "perfect_score") return l10n.badgePerfectScoreBefore() + n + l10n.badgePerfectScoreAfter();
  if (type == "tracks_completed") return l10n.badgeTracksCompletedBefore() + n + l10n.badgeTracksCompletedAfter();
  return l10n.badgeOtherRequirement();
}

std::string BadgesGridView::formatDate(DateTime date) {
  // Drops the time of day by rounding down to whole days, with no time zone conversion. Day 7 of
  // month 3 prints as 07/03/ and then the year.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%d", unsigned(day.day()), unsigned(day.month()), int(day.year()));
  return text;
}

// Falls back to Portuguese when no localization is found above this widget, so callers always have
// texts to use.
const AppLocalizations& BadgesGridView::texts() const {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  return l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
}

int BadgesGridView::windowWidth() const {
  // GTK returns the topmost ancestor even when that is not a window, hence the second test.
  // Outside a window the widget's own width has to serve.
  const Gtk::Widget* top = get_toplevel();
  return top && top->get_is_toplevel() ? top->get_allocated_width() : get_allocated_width();
}

void BadgesGridView::on_map() {
  Gtk::Box::on_map();
  if (fetched_) return;
  // Set before the idle call is queued, because GTK maps a widget again each time it is hidden and
  // shown; a second mapping must not queue a second request. The wrapped callback covers the view
  // going away before the idle call runs.
  fetched_ = true;
  // After the first frame, once per creation: a new dashboard asks again.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    if (auto* state = ui::StateScope::maybeRead<GamificationProvider>(*this)) async::detach(state->fetchBadges());
  }));
}

void BadgesGridView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Rebuilds only when the width crosses a limit: going from 900 to 1000 pixels keeps 6 columns
  // and does nothing. As build takes its count from the same function, the allocation that follows
  // a rebuild at the same width asks for no other.
  if (columns_ != 0 && columnsForWidth(windowWidth()) != columns_) body_.markNeedsBuild();
}

std::unique_ptr<Gtk::Widget> BadgesGridView::build(ui::Rebuilder& rebuilder) {
  if (LocalizationScope::of(*this)) AppLocalizations::watch(rebuilder);
  const AppLocalizations& l10n = texts();
  // Cleared first so that the early returns below leave it at 0, which keeps on_size_allocate from
  // rebuilding a spinner or a message card.
  columns_ = 0;
  auto* state = ui::StateScope::maybeRead<GamificationProvider>(*this);
  if (state) rebuilder.watch(*state);
  // Gives the reference below something lasting to bind to when there is no provider.
  static const std::vector<BadgeModel> kNone;
  const std::vector<BadgeModel>& badges = state ? state->badges() : kNone;

  // The spinner is only for a first load. While badges are already held, a reload leaves the grid
  // in place.
  if (state && state->isLoading() && badges.empty()) {
    auto spinner = std::make_unique<ActivitySpinner>();
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(16);
    spinner->set_margin_bottom(16);
    spinner->start();
    return spinner;
  }
  if (badges.empty()) {
    auto card = std::make_unique<WebSafeBlur>(15, 16);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    column->set_margin_top(20);
    column->set_margin_bottom(20);
    column->set_margin_start(16);
    column->set_margin_end(16);
    // A failed read is not an empty company.
    gridLabel(*column, state && state->badgesFailed() ? l10n.loadFailedRefresh() : l10n.badgesNone(),
              "label { opacity: 0.7; }");
    card->add(*column);
    card->show_all();
    return card;
  }

  columns_ = columnsForWidth(windowWidth());
  auto grid = std::make_unique<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(12);
  grid->set_row_spacing(12);
  for (size_t i = 0; i < badges.size(); ++i) {
    const BadgeModel& badge = badges[i];
    // The tile gets its normal icon and colour here whether or not the badge is unlocked; the
    // badge goes along with them.
    auto* tile = Gtk::make_managed<BadgeTile>(badge, iconName(badge.icon()), colour(badge.icon()));
    tile->set_hexpand(true);
    // Captures a copy of the badge, since the provider's list may be replaced while this tile can
    // still be clicked.
    tile->signal_clicked().connect([this, badge] { showBadgeDetail(badge); });
    // Fills row by row: with 6 columns, badge 9 lands in column 3 of row 1, both counted from 0.
    grid->attach(*tile, int(i) % columns_, int(i) / columns_);
    if (!tilesEntered_)
      ui::EntranceAnimation::play(*tile, {ui::EntranceAnimation::Effect::ZoomIn, std::chrono::milliseconds(400),
                                          std::chrono::milliseconds(50 * i)});
  }
  // Tiles come in once; a new width or a reload lays them out in place.
  tilesEntered_ = true;
  grid->show_all();
  return grid;
}

void BadgesGridView::showBadgeDetail(const BadgeModel& badge) {
  const AppLocalizations& l10n = texts();
  // Grey stands in for the badge's colour while it is locked; border, icon and close button all
  // take it from here.
  const ui::Color accent = badge.isUnlocked() ? colour(badge.icon()) : ui::Color(0xFF9E9E9E);
  // The builder holds its own copies of the badge and accent, because the caller's badge need not
  // last as long as the dialog.
  ui::DialogBuilder<bool> builder = [badge, accent, &l10n](ui::DialogHandle<bool> handle) {
    auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    card->set_size_request(300, -1);
    gridStyle(*card,
              "box { padding: 24px; border-radius: 24px; background-color: @theme_base_color;"
              " border: 2px solid " +
                  accent.withOpacity(badge.isUnlocked() ? 0.8 : 0.3).css() + "; }");
    card->get_accessible()->set_name(badge.name());

    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconName(badge.icon()), Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(64);
    gridStyle(*icon, "image { color: " + accent.css() + "; }");
    card->pack_start(*icon, Gtk::PACK_SHRINK);
    gridLabel(*card, badge.name(), "label { font-weight: bold; font-size: larger; }");
    auto* chip = &gridLabel(*card, badge.isUnlocked() ? l10n.badgeUnlocked() : l10n.badgeLocked(),
                            "label { color: " + ui::inkCss(badge.isUnlocked() ? ui::colors::green : ui::colors::amber) +
                                "; font-weight: bold; font-size: smaller; }");
    chip->set_halign(Gtk::ALIGN_CENTER);
    gridLabel(*card, badge.description());
    // The date line needs both the unlocked state and a date; in every other case the requirement
    // is shown. The state is tested first, so a date on a locked badge is ignored.
    const std::string line = badge.isUnlocked() && badge.unlockedAt()
                                 ? l10n.badgeUnlockedOn() + formatDate(*badge.unlockedAt())
                                 : l10n.badgeRequirement() + requirementText(badge, l10n);
    gridLabel(*card, line, "label { font-size: smaller; opacity: 0.8; }");
    auto* close = Gtk::make_managed<Gtk::Button>(l10n.badgeClose());
    close->get_accessible()->set_name(l10n.badgeClose());
    // Themes usually paint buttons with a background image, which would cover the plain colour
    // unless it is removed.
    gridStyle(*close, "button { background-image: none; background-color: " + accent.css() +
                          "; color: " + accent.readableOn().css() + "; }");
    close->signal_clicked().connect([handle] { handle.dismiss(); });
    card->pack_start(*close, Gtk::PACK_SHRINK);
    card->show_all();
    return card;
  };
  // The task belongs to the view's scope, and the dialog's bool result is not used.
  tasks_.spawn(ui::showDialog<bool>(*this, std::move(builder)));
}

}  // namespace quorlen::app
