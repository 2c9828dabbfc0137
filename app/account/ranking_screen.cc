/*
 * Draws a gamification ranking page with two views: people (a podium, further rows and the user's
 * own standing) and departments (bars scaled to the best average). The first mapping starts a
 * fetch on the provider found in the surrounding state scope; build() watches that provider and
 * rebuilds the body from whatever it holds, while a change of tab or period marks the body for
 * rebuilding and fetches again. build() first drops the pointers into the previous content, and
 * the builders it calls fill them in again. In works-council mode the page stays on departments,
 * with neither tabs nor swiping.
 */
#include "app/account/ranking_screen.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

#include "app/account/gamification_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/controls/brand_color.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/theme_data.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kRankingGold{0xFFFFB300};
constexpr ui::Color kRankingSilver{0xFFBDBDBD};
constexpr ui::Color kRankingBronze{0xFF8D6E63};
// Colours XP figures: those in other people's rows and the one in the footer.
constexpr ui::Color kRankingAmber{0xFFFFCA28};
constexpr ui::Color kRankingSent{0xFF2E7D32};
constexpr ui::Color kRankingNotSent{0xFFC62828};
// Height in pixels of the blank box after the last row, so that the list can be scrolled a little
// past its end.
constexpr int kRankingEndSpace = 100;

// The footer's own dark surface, in either scheme.
constexpr ui::Color kRankingFooter{0xFF1E1E1E};

// For text on the page's own background, where the colour goes through inkCss. Text on the footer
// takes rankingFooterText instead.
void rankingColorText(Gtk::Widget& widget, ui::Color color, bool bold = false) {
  ui::addWidgetCss(widget, "* { color: " + ui::inkCss(color) + (bold ? "; font-weight: bold" : "") + "; }");
}

// The footer stays dark in either scheme, so its text colour is adjusted against that fixed
// surface and not against the page's theme.
void rankingFooterText(Gtk::Widget& widget, ui::Color color, bool bold = false) {
  ui::addWidgetCss(widget, "* { color: " + color.readableAgainst(kRankingFooter).css() +
                               (bold ? "; font-weight: bold" : "") + "; }");
}

// The label is managed: the container it is packed into owns it, and the returned pointer lasts
// only as long as that container's content. With empty css no style is added.
Gtk::Label* rankingLabel(std::string_view text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  return label;
}

// Null when no auth service is registered, so every caller checks the result before reading the
// user or the configuration.
std::shared_ptr<services::AuthService> rankingSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// Full name when it is not blank (shown as it is), else the user name.
// "#<position>", appended rather than concatenated: g++ 12 warns falsely on
// a literal plus a temporary string.
std::string rankingPosition(std::int64_t position) {
  std::string text = "#";
  text += std::to_string(position);
  return text;
}

// Grows a department's bar from nothing with an overshooting ease-out, on the
// bar's frame clock; at once when the desktop turns animations off.
void growRankingBar(Gtk::LevelBar& bar, double target, std::chrono::milliseconds duration) {
  // A target of zero has nothing to grow to, so no tick callback is installed for it.
  if (!ui::EntranceAnimation::enabled() || target <= 0) {
    bar.set_value(target);
    return;
  }
  bar.set_value(0);
  // The start time is taken from the first tick, not from this call, so time spent before the
  // bar's first frame does not shorten the growth. It sits behind a shared pointer so that every
  // copy of the callback sees the same value.
  auto start = std::make_shared<std::optional<gint64>>();
  // Capturing the bar by reference works because GTK drops a widget's tick callbacks together with
  // the widget.
  bar.add_tick_callback([&bar, target, duration, start](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!*start) *start = now;
    // Frame times are in microseconds; dividing by 1000 gives milliseconds to compare with the
    // duration. The cap at 1 makes the last step land exactly on the target.
    const double t = std::min(1.0, double(now - **start) / 1000.0 / double(duration.count()));
    constexpr double kBack = 1.70158;
    // Runs from 0 at t = 0 to 1 at t = 1 and goes past 1 on the way: at t = 0.5 it is about 1.09,
    // so a target of 0.8 briefly shows as 0.87.
    const double eased = 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2);
    // The overshoot would take a full bar beyond the level bar's maximum of 1, so a target of 1.0
    // reaches the end early and stays there.
    bar.set_value(std::clamp(target * eased, 0.0, 1.0));
    // Returning false at t = 1 removes the callback; otherwise it would keep running on every
    // frame.
    return t < 1.0;
  });
}

// Blanks are trimmed only for the test: a full name with outer spaces is returned unchanged, while
// one made up of blanks gives way to the user name.
std::string rankingDisplayName(const UserModel& user) {
  const std::string& full = user.fullName().value_or("");
  if (!text::trimBlanks(full).empty()) return full;
  return user.username();
}

// Glib::ustring counts characters, not bytes, so a name starting with an accented letter yields
// that whole letter: "élan" gives "É". A blank name gives "?".
std::string rankingInitial(const std::string& name) {
  std::string trimmed(text::trimBlanks(name));
  if (trimmed.empty()) return "?";
  Glib::ustring first = Glib::ustring(trimmed).substr(0, 1).uppercase();
  return first;
}

// Gives a picture of twice the radius in width and height, or a disc of the same size with the
// name's initial when the picture is absent or empty. onFooter switches both the disc's base
// colour and the letter's colour to suit the dark footer.
Gtk::Widget* rankingAvatar(const std::optional<std::string>& picture, const std::string& name, int radius,
                           ui::Color color, bool onFooter = false) {
  if (picture && !picture->empty()) {
    return Gtk::make_managed<AppNetworkImage>(*picture, radius * 2, radius * 2, "avatar-default-symbolic", radius);
  }
  auto* initial = rankingLabel(rankingInitial(name));
  initial->set_size_request(radius * 2, radius * 2);
  // The tint lies over the page's own colour: a see-through disc would show
  // the podium's gradient ring under the letter.
  const std::string tint = color.withOpacity(0.2).css();
  // The translucent tint is written as a gradient between two equal colours because CSS paints a
  // background image above the background colour; as a second background-color it would replace
  // the opaque base.
  ui::addWidgetCss(*initial,
                   "* { border-radius: " + std::to_string(radius) +
                       "px; background-color: " + (onFooter ? kRankingFooter.css() : std::string("@theme_bg_color")) +
                       "; background-image: linear-gradient(" + tint + ", " + tint +
                       "); color: " + (onFooter ? color.readableAgainst(kRankingFooter).css() : ui::inkCss(color)) +
                       "; font-weight: bold; }");
  initial->set_halign(Gtk::ALIGN_CENTER);
  initial->set_valign(Gtk::ALIGN_CENTER);
  return initial;
}

// Reads a number leniently: a missing key, null or a string counts as 0, and a fraction is cut
// towards zero, so 12.7 becomes 12.
std::int64_t rankingInteger(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

}  // namespace

RankingScreen::RankingScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      tabs_(Gtk::ORIENTATION_HORIZONTAL),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  // The mode is settled here for the page's life, since the starting tab, the tab bar's visibility
  // and the swipe gesture are all set up from it below.
  if (auto auth = rankingSession()) worksCouncil_ = auth->configNotifier().value().worksCouncilModeEnabled();
  if (worksCouncil_) tab_ = kDepartmentsTab;
  // Stands in until a build finds a session and takes the tenant's colour; without a session it
  // remains the page's colour.
  brand_ = ui::ThemeData::kDefaultSeed;

  LocalizationScope::applyTexts(
      title_, [this](const AppLocalizations& texts) { ui::PlainText::set(title_, texts.rankingTitle()); });
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: larger; }");
  title_.set_halign(Gtk::ALIGN_CENTER);
  title_.set_margin_top(12);
  title_.set_margin_bottom(8);
  pack_start(title_, Gtk::PACK_SHRINK);

  collaboratorsTab_.set_label("Colaboradores");
  departmentsTab_.set_label("Setores / Departamentos");
  for (Gtk::Button* tab : {&collaboratorsTab_, &departmentsTab_}) {
    tab->set_relief(Gtk::RELIEF_NONE);
    tabs_.pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
  }
  collaboratorsTab_.signal_clicked().connect([this] { selectTab(kCollaboratorsTab); });
  departmentsTab_.signal_clicked().connect([this] { selectTab(kDepartmentsTab); });
  pack_start(tabs_, Gtk::PACK_SHRINK);

  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Has to follow show_all(), which would make the tab bar visible again in works-council mode.
  tabs_.set_visible(!worksCouncil_);
  // Keeps a later show_all() on a parent from revealing the hidden tab bar.
  tabs_.set_no_show_all(true);

  if (!worksCouncil_) {
    swipe_ = Gtk::GestureSwipe::create(*this);
    // In the capture phase the page sees the movement before its children do, so a swipe that
    // begins over the list or a button still reaches this gesture.
    swipe_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    swipe_->signal_swipe().connect([this](double vx, double vy) {
      // Only a fast and clearly sideways swipe changes the tab. With vx = 500 and vy = 100 it
      // counts; with vy = 300 it does not, as 500 is less than 600, and is left as vertical
      // scrolling.
      if (std::abs(vx) < 400 || std::abs(vx) < std::abs(vy) * 2) return;
      // A negative vx is a movement to the left, which brings in the tab on the right. Swiping
      // towards the tab already shown ends in selectTab's early return.
      selectTab(vx < 0 ? kDepartmentsTab : kCollaboratorsTab);
    });
  }
  if (auto auth = rankingSession()) {
    // The brand colour is read at every build; a new tenant configuration
    // builds again.
    ui::WidgetLifetime::listen(*this, auth->configNotifier(), [this] { body_.markNeedsBuild(); });
  }
}

RankingScreen::~RankingScreen() = default;

void RankingScreen::on_map() {
  Gtk::Box::on_map();
  // A widget can be mapped many times, for instance when a parent hides and shows it; only the
  // first time fetches.
  if (fetchedOnce_) return;
  fetchedOnce_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] { fetchData(); }));
}

// Looked up anew on each call and null when no provider is in scope, in which case fetchData does
// nothing.
GamificationProvider* RankingScreen::holder() const { return ui::StateScope::maybeRead<GamificationProvider>(*this); }

void RankingScreen::fetchData() {
  GamificationProvider* state = holder();
  if (!state) return;
  // The holder's fetch runs on its own: cut off by the page's closing, it
  // would leave the shared loading flag set. The holder outlives its awaits
  // safely (it checks its own lifetime).
  if (!worksCouncil_ && tab_ == kCollaboratorsTab) {
    // The condition matches the one build() uses to choose a view, so the data fetched is that of
    // the view on screen. Both fetches take the current period.
    async::detach(state->fetchLeaderboard(type_));
  } else {
    async::detach(state->fetchDepartmentLeaderboard(type_));
  }
}

void RankingScreen::selectTab(int index) {
  // Guards clicks and swipes alike: works-council mode never leaves the departments, and choosing
  // the current tab again triggers neither a rebuild nor a fetch.
  if (worksCouncil_ || index == tab_ || (index != kCollaboratorsTab && index != kDepartmentsTab)) return;
  // Set before the calls below, because showTab(), the coming build and fetchData() all read it.
  tab_ = index;
  showTab();
  body_.markNeedsBuild();
  fetchData();
}

void RankingScreen::selectType(const std::string& type) {
  // Clicking the half of the toggle that is already chosen must not fetch again.
  if (type == type_) return;
  // The rebuild moves the highlight and recomputes the XP figures through xpOf() at once, from the
  // list already held; the fetched list replaces it when the provider changes.
  type_ = type;
  body_.markNeedsBuild();
  fetchData();
}

void RankingScreen::showTab() {
  // One provider per tab, reloaded: a build must not stack providers.
  if (!collaboratorsTabStyle_) {
    collaboratorsTabStyle_ = Gtk::CssProvider::create();
    departmentsTabStyle_ = Gtk::CssProvider::create();
    collaboratorsTab_.get_style_context()->add_provider(collaboratorsTabStyle_,
                                                        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    departmentsTab_.get_style_context()->add_provider(departmentsTabStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Loading new data into a provider replaces its old rules, so calling this on every build also
  // brings in a changed brand colour.
  const std::string selected = "* { box-shadow: inset 0 -3px " + brand_.css() + "; font-weight: bold; }";
  const std::string other = "* { box-shadow: none; }";
  collaboratorsTabStyle_->load_from_data(tab_ == kCollaboratorsTab ? selected : other);
  departmentsTabStyle_->load_from_data(tab_ == kDepartmentsTab ? selected : other);
}

std::int64_t RankingScreen::xpOf(const UserModel& user) const {
  // Any period other than "total" counts as monthly. The podium and the rows both take their
  // figure from here, so they stay in step with the toggle.
  return type_ == "total" ? user.totalXp() : user.monthlyXp();
}

bool RankingScreen::isOwn(const UserModel& user) const {
  auto auth = rankingSession();
  // Compares ids, not names; with no session or nobody signed in, no entry is the user's own.
  return auth && auth->currentUser() && auth->currentUser()->id() == user.id();
}

std::unique_ptr<Gtk::Widget> RankingScreen::build(ui::Rebuilder& rebuilder) {
  // Must come before showTab() and the builders, which all paint with brand_.
  if (auto auth = rankingSession()) brand_ = app::brandColor(auth->configNotifier().value());
  showTab();
  // These point into the content of the previous build. Each branch below sets only what it shows,
  // so anything not reset here would be left dangling; addRows() and the scroll handler also rely
  // on null to tell that there is no list.
  spinnerShown_ = false;
  error_ = nullptr;
  monthly_ = total_ = nullptr;
  empty_ = nullptr;
  podium_.clear();
  rows_.clear();
  rowList_ = nullptr;
  scroller_ = nullptr;
  endSpace_ = nullptr;
  footerName_ = footerRank_ = footerXp_ = nullptr;
  departments_.clear();
  noDepartments_ = nullptr;
  departmentsFailure_ = nullptr;
  departmentsRetry_ = nullptr;
  shownBoard_.clear();

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->set_vexpand(true);
  GamificationProvider* state = ui::StateScope::maybeRead<GamificationProvider>(rebuilder);
  // Without a provider the body is an empty box and nothing is watched.
  if (!state) return page;
  // Subscribes this body to the provider, so that a finished fetch or a failure leads to a new
  // build.
  rebuilder.watch(*state);
  if (auto* scope = LocalizationScope::of(rebuilder)) rebuilder.watch(*scope);

  // The spinner is for a page with nothing to show: once either board has entries, a reload keeps
  // the present content on screen instead of blinking.
  if (state->isLoading() && state->leaderboard().empty() && state->departmentLeaderboard().empty()) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
    spinner->setColor(brand_);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->set_vexpand(true);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    spinnerShown_ = true;
  } else if (!state->error().empty() && !worksCouncil_ && tab_ == kCollaboratorsTab) {
    // The departments' view shows its own failure, with a retry.
    error_ = rankingLabel(state->error());
    rankingColorText(*error_, ui::Color(0xFFF44336));
    error_->set_line_wrap(true);
    error_->set_justify(Gtk::JUSTIFY_CENTER);
    error_->set_valign(Gtk::ALIGN_CENTER);
    error_->set_vexpand(true);
    error_->set_margin_start(24);
    error_->set_margin_end(24);
    page->pack_start(*error_, Gtk::PACK_EXPAND_WIDGET);
  } else if (!worksCouncil_ && tab_ == kCollaboratorsTab) {
    // The builder hands over a unique_ptr; release() with manage() passes ownership to the page
    // box, which then destroys the view along with itself.
    page->pack_start(*Gtk::manage(buildCollaborators(*state).release()), Gtk::PACK_EXPAND_WIDGET);
  } else {
    page->pack_start(*Gtk::manage(buildDepartments(*state).release()), Gtk::PACK_EXPAND_WIDGET);
  }
  // GTK 3 widgets start hidden, so the new tree has to be shown before it is handed to the
  // rebuilder.
  page->show_all();
  return page;
}

// Used by both views. A build makes at most one toggle, so monthly_ and total_ refer to the one on
// screen.
Gtk::Widget* RankingScreen::buildTypeToggle() {
  auto* toggle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  toggle->set_size_request(-1, 40);
  toggle->set_homogeneous(true);
  toggle->set_margin_start(16);
  toggle->set_margin_end(16);
  toggle->set_margin_top(12);
  toggle->set_margin_bottom(8);
  ui::addWidgetCss(*toggle, "* { border-radius: 20px; background-color: alpha(currentColor, 0.08); }");
  // Makes one half of the toggle. The highlight is fixed at creation; it moves because
  // selectType() has the whole body rebuilt.
  auto half = [&](const char* label, const char* type) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_relief(Gtk::RELIEF_NONE);
    bool current = type_ == type;
    ui::addWidgetCss(*button, current ? "* { border-radius: 20px; background-color: " + brand_.css() +
                                            "; color: #FFFFFF; font-weight: bold; }"
                                      : "* { color: alpha(currentColor, 0.6); }");
    std::string chosen = type;
    button->signal_clicked().connect(lifetime_.wrap([this, chosen] { selectType(chosen); }));
    toggle->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    return button;
  };
  monthly_ = half("Mensal", "monthly");
  total_ = half("Geral Acumulado", "total");
  return toggle;
}

// Takes a position counted from 1, which sets the medal and the size: the first place is larger
// than the other two. Besides returning the widget it appends to podium_, so the order of calls is
// the order of the podium's slots.
Gtk::Widget* RankingScreen::buildPlace(const UserModel& user, int position) {
  const bool first = position == 1;
  const ui::Color medal = position == 1 ? kRankingGold : position == 2 ? kRankingSilver : kRankingBronze;
  auto* place = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // Aligned to the bottom, so the smaller second and third places stand on the same line as the
  // taller first.
  place->set_valign(Gtk::ALIGN_END);

  auto* trophy = Gtk::make_managed<Gtk::Overlay>();
  auto* cup = Gtk::make_managed<Gtk::Image>();
  cup->set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_DIALOG);
  cup->set_pixel_size(first ? 46 : 36);
  // A picture, not text: the medal's own colour in either scheme.
  ui::addWidgetCss(*cup, "* { color: " + medal.css() + "; }");
  trophy->add(*cup);
  auto* number = rankingLabel(std::to_string(position), "* { font-weight: bold; font-size: small; }");
  trophy->add_overlay(*number);
  place->pack_start(*trophy, Gtk::PACK_SHRINK);

  const std::string name = rankingDisplayName(user);
  const int radius = first ? 40 : 32;
  auto* ring = Gtk::make_managed<Gtk::Box>();
  ring->set_halign(Gtk::ALIGN_CENTER);
  // The ring is the 3 px of padding around the avatar, showing the gradient behind it. Its radius
  // is larger by the same 3 px to stay concentric: 43 around an avatar of 40.
  ui::addWidgetCss(*ring, "* { border-radius: " + std::to_string(radius + 3) + "px; padding: 3px; background-image: " +
                              "linear-gradient(135deg, " + medal.css() + ", " + brand_.css() + "); }");
  ring->pack_start(*rankingAvatar(user.profilePicture(), name, radius, brand_), Gtk::PACK_SHRINK);
  place->pack_start(*ring, Gtk::PACK_SHRINK);

  Place shown;
  shown.position = position;
  shown.avatar = ring;
  shown.own = isOwn(user);
  shown.name =
      rankingLabel(name, std::string("* { font-weight: bold; font-size: ") + (first ? "14pt" : "12pt") + "; }");
  ui::ShortenedText::ellipsize(*shown.name);
  shown.name->set_lines(1);
  if (shown.own) rankingColorText(*shown.name, brand_, true);
  place->pack_start(*shown.name, Gtk::PACK_SHRINK);
  if (user.department()) {
    shown.department = rankingLabel(*user.department(), "* { opacity: 0.7; font-size: small; }");
    ui::ShortenedText::ellipsize(*shown.department);
    place->pack_start(*shown.department, Gtk::PACK_SHRINK);
  }
  shown.xp = rankingLabel(std::to_string(xpOf(user)) + " XP");
  shown.xp->set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*shown.xp, "* { color: " + ui::inkCss(medal) +
                                  "; background-color: " + medal.withOpacity(0.15).css() +
                                  "; border-radius: 12px; padding: 2px 10px; font-weight: bold; }");
  place->pack_start(*shown.xp, Gtk::PACK_SHRINK);
  shown.widget = place;
  podium_.push_back(shown);
  return place;
}

std::unique_ptr<Gtk::Widget> RankingScreen::buildCollaborators(const GamificationProvider& state) {
  auto view = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  view->pack_start(*buildTypeToggle(), Gtk::PACK_SHRINK);
  const std::vector<UserModel>& board = state.leaderboard();
  // An empty board ends here, with the toggle and a message but no podium, list or footer.
  if (board.empty()) {
    empty_ = rankingLabel("Nenhum ranking disponível no momento.", "* { opacity: 0.6; }");
    empty_->set_valign(Gtk::ALIGN_CENTER);
    empty_->set_vexpand(true);
    view->pack_start(*empty_, Gtk::PACK_EXPAND_WIDGET);
    return view;
  }
  // A copy, because rows are added while scrolling: they must continue the list the podium was
  // made from even if the provider's list has changed by then.
  shownBoard_ = board;

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->set_vexpand(true);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);

  auto* podium = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  podium->set_homogeneous(true);
  podium->set_margin_start(16);
  podium->set_margin_end(16);
  podium->set_margin_top(8);
  // Packing order is left to right, which puts the winner in the middle with the second place on
  // the left and the third on the right.
  for (int position : {2, 1, 3}) {
    if (static_cast<std::size_t>(position) <= board.size()) {
      podium->pack_start(*buildPlace(board[position - 1], position), Gtk::PACK_EXPAND_WIDGET);
    } else {
      // With fewer than three people an empty box takes the slot, so the homogeneous row keeps the
      // winner centred; the nullopt keeps podium_ at three slots.
      podium->pack_start(*Gtk::make_managed<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
      podium_.push_back(std::nullopt);
    }
  }
  column->pack_start(*podium, Gtk::PACK_SHRINK);
  // The places rise in once per page; a build during the rise goes on with
  // it from where it was.
  const gint64 now = g_get_monotonic_time();
  if (!podiumRiseUs_) podiumRiseUs_ = now;
  // Monotonic time is in microseconds, so this is the number of milliseconds since the rise began,
  // and 0 in the build that starts it.
  const std::chrono::milliseconds risen((now - *podiumRiseUs_) / 1000);
  for (const auto& place : podium_) {
    if (!place) continue;
    const std::chrono::milliseconds rise(place->position == 2 ? 1000 : place->position == 1 ? 1200 : 1400);
    // Places finish at 1000, 1200 and 1400 ms for second, first and third. A build 1100 ms in
    // leaves the second in place and plays the other two from an offset of -1100 ms, so they do
    // not jump back to the start.
    if (risen >= rise) continue;
    ui::EntranceAnimation::play(*place->widget, {ui::EntranceAnimation::Effect::SlideUp, rise, -risen, 80,
                                                 ui::EntranceAnimation::Curve::Elastic});
  }

  // The first three are on the podium, so a list exists only from the fourth entry on.
  if (board.size() > 3) {
    rowList_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    rowList_->set_margin_start(16);
    rowList_->set_margin_end(16);
    ui::addWidgetCss(*rowList_, "* { border-radius: 12px; background-color: alpha(currentColor, 0.05); }");
    column->pack_start(*rowList_, Gtk::PACK_SHRINK);
    // A first batch only: making widgets for a long board all at once would delay the page.
    addRows(kRowBatch);
    // More rows as the end of what is made comes near.
    auto adjustment = scroller_->get_vadjustment();
    auto more = lifetime_.wrap([this] {
      // The 3 stands for the podium, which is not counted in rows_. The handler stops once every
      // entry has a row, or when a build has cleared scroller_.
      if (!scroller_ || rows_.size() + 3 >= shownBoard_.size()) return;
      auto adj = scroller_->get_vadjustment();
      // True when less than one page remains below the visible part. With a page of 600 and a
      // content height of 2000, rows are added from a scroll position of 800 on.
      if (adj->get_value() + 2 * adj->get_page_size() >= adj->get_upper()) addRows(kRowBatch);
    });
    adjustment->signal_value_changed().connect(more);
    // The adjustment also changes when its range or page size does, so a batch too short to fill a
    // tall window brings in the next one without any scrolling.
    adjustment->signal_changed().connect(more);
  }
  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, kRankingEndSpace);
  endSpace_ = end;
  column->pack_start(*end, Gtk::PACK_SHRINK);
  scroller_->add(*column);
  overlay->add(*scroller_);

  // The signed-in user's own position, pinned at the bottom of the page.
  auto auth = rankingSession();
  // A pointer to the optional avoids copying the user, and two things can be missing: the session
  // (null pointer) and the signed-in user (empty optional). Either gives the name "Você" and an
  // avatar with its initial.
  const std::optional<UserModel>* me = auth ? &auth->currentUser() : nullptr;
  std::string ownName = me && *me ? rankingDisplayName(**me) : "Você";
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  footer->set_valign(Gtk::ALIGN_END);
  footer->set_margin_start(16);
  footer->set_margin_end(16);
  footer->set_margin_bottom(16);
  ui::addWidgetCss(*footer, "* { border-radius: 16px; padding: 12px; background-color: rgba(30, 30, 30, 0.92); }");
  footer->get_style_context()->add_class("on-dark");
  std::optional<std::string> ownPicture = me && *me ? (**me).profilePicture() : std::nullopt;
  footer->pack_start(*rankingAvatar(ownPicture, ownName, 22, brand_, true), Gtk::PACK_SHRINK);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->set_valign(Gtk::ALIGN_CENTER);
  auto* label = rankingLabel("Sua Posição", "* { opacity: 0.7; font-size: small; }");
  label->set_xalign(0);
  who->pack_start(*label, Gtk::PACK_SHRINK);
  footerName_ = rankingLabel(ownName, "* { font-weight: bold; }");
  footerName_->set_xalign(0);
  ui::ShortenedText::ellipsize(*footerName_);
  who->pack_start(*footerName_, Gtk::PACK_SHRINK);
  footer->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  figures->set_valign(Gtk::ALIGN_CENTER);
  // Rank and XP come from the provider's own figures, not from the board, so the footer does not
  // depend on the user being among the listed entries.
  footerRank_ = rankingLabel(rankingPosition(state.userRank()));
  rankingFooterText(*footerRank_, brand_, true);
  footerRank_->set_xalign(1);
  footerXp_ = rankingLabel(std::to_string(state.userXp()) + " XP");
  rankingFooterText(*footerXp_, kRankingAmber);
  footerXp_->set_xalign(1);
  figures->pack_start(*footerRank_, Gtk::PACK_SHRINK);
  figures->pack_start(*footerXp_, Gtk::PACK_SHRINK);
  footer->pack_start(*figures, Gtk::PACK_SHRINK);
  if (!footerEntered_) {
    // The slide-in plays once per page; without this flag every rebuild would repeat it.
    footerEntered_ = true;
    ui::EntranceAnimation::play(*footer, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(500),
                                          std::chrono::milliseconds(0), 60});
  }

  view->pack_start(*overlay, Gtk::PACK_EXPAND_WIDGET);
  // Below the list, not over it: laid over the list it hid the rows behind it.
  footer->set_margin_top(8);
  view->pack_start(*footer, Gtk::PACK_SHRINK);
  return view;
}

void RankingScreen::addRows(std::size_t count) {
  if (!rowList_) return;
  // Continues where the last batch ended. With no rows yet and a count of 10 it makes indices 3 to
  // 12, shown as #4 to #13; the next call starts at 13. The board's size caps the end.
  const std::size_t from = 3 + rows_.size();
  const std::size_t to = std::min(shownBoard_.size(), from + count);
  for (std::size_t index = from; index < to; ++index) {
    const UserModel& user = shownBoard_[index];
    Row row;
    row.position = index + 1;
    row.own = isOwn(user);
    const std::string name = rankingDisplayName(user);
    // Dividers go above each row but the first, which has index 3. Going by the index and not by
    // the batch also puts one between two batches.
    if (index > 3) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      ui::addWidgetCss(*divider, "* { opacity: 0.3; }");
      rowList_->pack_start(*divider, Gtk::PACK_SHRINK);
    }
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    row.positionLabel = rankingLabel(rankingPosition(row.position));
    row.positionLabel->set_size_request(36, -1);
    if (row.own) {
      rankingColorText(*row.positionLabel, brand_, true);
    } else {
      ui::addWidgetCss(*row.positionLabel, "* { opacity: 0.6; font-weight: bold; }");
    }
    line->pack_start(*row.positionLabel, Gtk::PACK_SHRINK);
    line->pack_start(*rankingAvatar(user.profilePicture(), name, 20, brand_), Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    text->set_valign(Gtk::ALIGN_CENTER);
    row.name = rankingLabel(name);
    row.name->set_xalign(0);
    ui::ShortenedText::ellipsize(*row.name);
    if (row.own) rankingColorText(*row.name, brand_, true);
    text->pack_start(*row.name, Gtk::PACK_SHRINK);
    if (user.department()) {
      row.department = rankingLabel(*user.department(), "* { opacity: 0.7; font-size: small; }");
      row.department->set_xalign(0);
      text->pack_start(*row.department, Gtk::PACK_SHRINK);
    }
    line->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    row.xp = rankingLabel(std::to_string(xpOf(user)) + " XP");
    rankingColorText(*row.xp, row.own ? brand_ : kRankingAmber, true);
    line->pack_start(*row.xp, Gtk::PACK_SHRINK);
    // Nobody can congratulate themselves, so the user's own row has no button and its pointer
    // stays unset.
    if (!row.own) {
      row.congratulate = Gtk::make_managed<Gtk::Button>();
      row.congratulate->set_image_from_icon_name("emblem-favorite-symbolic", Gtk::ICON_SIZE_BUTTON);
      row.congratulate->set_relief(Gtk::RELIEF_NONE);
      row.congratulate->set_tooltip_text("Dar Parabéns");
      row.congratulate->get_accessible()->set_name("Dar Parabéns");
      // The handler needs its own copies of the id and the name: user refers into shownBoard_,
      // which the next build clears.
      std::string id = user.id();
      row.congratulate->signal_clicked().connect(
          lifetime_.wrap([this, id, name] { async::detach(congratulate(lifetime_.weak(), id, name)); }));
      line->pack_start(*row.congratulate, Gtk::PACK_SHRINK);
    }
    rowList_->pack_start(*line, Gtk::PACK_SHRINK);
    rows_.push_back(row);
  }
  // Later batches arrive after the page's own show_all(), so the new rows have to be shown here.
  rowList_->show_all();
}

// Detached: the congratulation reaches the backend even if the page closes;
// only the snack bar needs the page.
async::Task<void> RankingScreen::congratulate(async::LifetimeToken::Weak alive, std::string recipientId,
                                              std::string name) {
  // Takes a share in the provider, not the plain pointer holder() gives, so that it stays alive
  // while the request is awaited.
  std::shared_ptr<GamificationProvider> state = ui::StateScope::maybeShare<GamificationProvider>(*this);
  if (!state) co_return;
  bool sent = co_await state->congratulateColleague(std::move(recipientId));
  // The order matters: the token is asked first because after the await the page may be gone, and
  // only a living page may be passed to pageShown(). Past this line the members can be used again.
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*this)) co_return;
  if (sent) {
    ui::SnackBar::show(*this, "👏 Você deu parabéns para " + name + "!", kRankingSent);
  } else {
    ui::SnackBar::show(*this, "Não foi possível enviar parabéns no momento.", kRankingNotSent);
  }
}

std::unique_ptr<Gtk::Widget> RankingScreen::buildDepartments(const GamificationProvider& state) {
  auto view = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const std::vector<nlohmann::json>& list = state.departmentLeaderboard();
  // Tested before the empty list, so that a failed read is not reported as a lack of data.
  if (state.departmentsFailed()) {
    // Never the list of another period; the toggle stays, as does a way to
    // read again (in works-council tenants the only one).
    const AppLocalizations* texts = AppLocalizations::of(*this);
    // Without a localization scope above the page the Portuguese texts are used, so texts is never
    // null below.
    if (!texts) texts = &lookupAppLocalizations(Locale("pt"));
    view->pack_start(*buildTypeToggle(), Gtk::PACK_SHRINK);
    auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    failure->set_valign(Gtk::ALIGN_CENTER);
    failure->set_vexpand(true);
    departmentsFailure_ = rankingLabel(texts->rankingDepartmentsFailed());
    rankingColorText(*departmentsFailure_, ui::Color(0xFFF44336));
    departmentsFailure_->set_line_wrap(true);
    departmentsFailure_->set_justify(Gtk::JUSTIFY_CENTER);
    departmentsFailure_->set_margin_start(24);
    departmentsFailure_->set_margin_end(24);
    failure->pack_start(*departmentsFailure_, Gtk::PACK_SHRINK);
    departmentsRetry_ = Gtk::make_managed<Gtk::Button>(texts->rankingRetry());
    departmentsRetry_->set_halign(Gtk::ALIGN_CENTER);
    // Disabled during a load, so repeated clicks cannot start several fetches at once.
    departmentsRetry_->set_sensitive(!state.isLoading());
    departmentsRetry_->signal_clicked().connect(lifetime_.wrap([this] { fetchData(); }));
    failure->pack_start(*departmentsRetry_, Gtk::PACK_SHRINK);
    view->pack_start(*failure, Gtk::PACK_EXPAND_WIDGET);
    return view;
  }
  if (list.empty()) {
    noDepartments_ = rankingLabel("Nenhum dado setorial disponível no momento.", "* { opacity: 0.6; }");
    noDepartments_->set_valign(Gtk::ALIGN_CENTER);
    noDepartments_->set_vexpand(true);
    view->pack_start(*noDepartments_, Gtk::PACK_EXPAND_WIDGET);
    return view;
  }
  view->pack_start(*buildTypeToggle(), Gtk::PACK_SHRINK);
  auto* heading = rankingLabel("Engajamento Médio por Setor", "* { font-weight: bold; font-size: 18pt; }");
  heading->set_xalign(0);
  heading->set_margin_start(16);
  heading->set_margin_top(8);
  view->pack_start(*heading, Gtk::PACK_SHRINK);

  std::int64_t maximum = 0;
  // The highest average becomes the full width. Averages of 400, 300 and 100 give bars of 1.0,
  // 0.75 and 0.25.
  for (const auto& entry : list) maximum = std::max(maximum, rankingInteger(entry, "averageXp"));
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(12);
  column->set_margin_bottom(16);
  for (const auto& entry : list) {
    DepartmentEntry shown;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto name = entry.find("department");
    std::string department = "Sem Setor";
    // A missing or null department keeps the default name. A value that is not a string is shown
    // as its JSON text, so the number 12 appears as "12" and does not throw.
    if (name != entry.end() && !name->is_null())
      department = name->is_string() ? name->get<std::string>() : name->dump();
    shown.name = rankingLabel(department, "* { font-weight: bold; }");
    shown.name->set_xalign(0);
    ui::ShortenedText::ellipsize(*shown.name);
    line->pack_start(*shown.name, Gtk::PACK_EXPAND_WIDGET);
    const std::int64_t average = rankingInteger(entry, "averageXp");
    shown.figures = rankingLabel(
        std::to_string(average) + " XP média (" + std::to_string(rankingInteger(entry, "userCount")) + " colab.)",
        "* { opacity: 0.7; }");
    line->pack_start(*shown.figures, Gtk::PACK_SHRINK);
    column->pack_start(*line, Gtk::PACK_SHRINK);
    shown.bar = Gtk::make_managed<Gtk::LevelBar>();
    shown.bar->set_min_value(0);
    shown.bar->set_max_value(1);
    // A maximum below 1 means there is no positive average; every bar is then 0 and the division
    // by zero is avoided. The clamp turns a negative average into an empty bar. Since departments_
    // grows by one per entry, the durations are 600, 800, 1000 ms and so on, and the bars finish
    // one after another from the top.
    growRankingBar(*shown.bar, maximum < 1 ? 0.0 : std::clamp(double(average) / double(maximum), 0.0, 1.0),
                   std::chrono::milliseconds(600 + 200 * std::int64_t(departments_.size())));
    shown.bar->set_size_request(-1, 14);
    // The bar has no text of its own, so assistive technology is given the department's name.
    shown.bar->get_accessible()->set_name(department);
    ui::addWidgetCss(*shown.bar,
                     "trough { min-height: 14px; border-radius: 7px; } block.filled { background-image: "
                     "linear-gradient(to right, " +
                         brand_.withOpacity(0.6).css() + ", " + brand_.css() +
                         "); border-radius: 7px; } block.empty { background: none; }");
    column->pack_start(*shown.bar, Gtk::PACK_SHRINK);
    departments_.push_back(shown);
  }
  scroller->add(*column);
  view->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  return view;
}

}  // namespace quorlen::app
