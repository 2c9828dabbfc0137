/*
 * Shows three learning tabs in a stack under an app bar and keeps one selected index, which tab
 * clicks and swipes both change through selectTab. Data comes from two providers looked up in the
 * widget tree at each use. Loads start after the first mapping, on a change of tab, on refresh and
 * when certain opened pages close. Opening a page whose closing matters runs as a coroutine in
 * tasks_: it pushes the page, waits for it to close, checks that the hub is still shown and then
 * reloads.
 */
#include "app/learning/my_learning_hub_screen.h"

#include <cmath>
#include <utility>

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "app/account/profile_provider.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_timeline_screen.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The button gets no text of its own, so its tooltip and accessible name have to be set elsewhere;
// applyTexts does that for both icon buttons.
void hubIconButton(Gtk::Button& button, const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_image(*image);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace

// The tabs receive *this while the hub is still under construction. The query, sort key and config
// exist by then, but lifetime_ and tasks_ are declared after the tabs and do not, so a tab's
// constructor must not call the methods that open pages.
MyLearningHubScreen::MyLearningHubScreen(AppConfig config, int initialTab)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      initialTab_(initialTab),
      appBar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      heading_(Gtk::ORIENTATION_VERTICAL, 2),
      tabBar_(Gtk::ORIENTATION_HORIZONTAL),
      assigned_(*this),
      tracksTab_(*this),
      history_(*this) {
  get_style_context()->add_class("page");

  hubIconButton(back_, "go-previous-symbolic");
  ui::Navigator::markBackControl(back_);
  back_.signal_clicked().connect([this] {
    // The navigator is looked up at the click, because the page has no place in a widget tree
    // while this constructor runs.
    if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop();
  });
  appBar_.pack_start(back_, Gtk::PACK_SHRINK);
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: larger; }");
  title_.set_xalign(0);
  ui::addWidgetCss(subtitle_, "* { opacity: 0.7; font-size: small; }");
  subtitle_.set_xalign(0);
  ui::ShortenedText::ellipsize(subtitle_);
  subtitle_.set_lines(1);
  heading_.pack_start(title_, Gtk::PACK_SHRINK);
  heading_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  heading_.set_valign(Gtk::ALIGN_CENTER);
  appBar_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  hubIconButton(refresh_, "view-refresh-symbolic");
  refresh_.signal_clicked().connect([this] { reloadLearningData(); });
  appBar_.pack_start(refresh_, Gtk::PACK_SHRINK);
  appBar_.set_margin_start(8);
  appBar_.set_margin_end(8);
  appBar_.set_margin_top(8);
  pack_start(appBar_, Gtk::PACK_SHRINK);

  const char* icons[] = {"alarm-symbolic", "applications-science-symbolic", "document-open-recent-symbolic"};
  // Index i ties together the icon, the button, its style and the tab constants, so a new order
  // must be applied to all of them and to the name lists in applyTexts and showTab.
  for (int i = 0; i < 3; ++i) {
    Gtk::Button& tab = tabButtons_[i];
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    content->set_halign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(icons[i], Gtk::ICON_SIZE_BUTTON);
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    // Added empty and last on purpose: applyTexts finds this label as the last child of the box
    // and fills it.
    content->pack_start(*Gtk::make_managed<Gtk::Label>(), Gtk::PACK_SHRINK);
    tab.add(*content);
    tab.set_relief(Gtk::RELIEF_NONE);
    tab.signal_clicked().connect([this, i] { selectTab(i); });
    // Each button has its own provider, which lets showTab restyle it by loading new CSS instead
    // of adding another provider each time.
    tabStyles_[i] = Gtk::CssProvider::create();
    tab.get_style_context()->add_provider(tabStyles_[i], GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    tabBar_.pack_start(tab, Gtk::PACK_EXPAND_WIDGET);
  }
  tabBar_.set_homogeneous(true);
  pack_start(tabBar_, Gtk::PACK_SHRINK);

  // These names are the keys showTab uses to switch, so the two lists must agree.
  stack_.add(assigned_, "assigned");
  stack_.add(tracksTab_, "tracks");
  stack_.add(history_, "history");
  stack_.set_vexpand(true);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  swipe_ = Gtk::GestureSwipe::create(*this);
  // In the capture phase the gesture sees the events before the widgets inside the page do, so a
  // swipe can begin on top of a row or a button.
  swipe_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    // The swipe must be fast and clearly sideways. With vx = -600 and vy = 200 it passes, since
    // 600 is at least 400 and at least 2 * 200; with vy = 350 it is dropped, since 600 is less
    // than 700.
    if (std::abs(vx) < 400 || std::abs(vx) < std::abs(vy) * 2) return;
    // A swipe to the left has a negative vx and goes to the next tab. At either end the clamp
    // yields the current index, which selectTab ignores.
    selectTab(vx < 0 ? std::min(tab_ + 1, kHistoryTab) : std::max(tab_ - 1, kAssignedTab));
  });

  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
  show_all();
  // Has to follow show_all: a GtkStack does not switch by name to a child that is not visible.
  showTab();
}

// Members are destroyed in reverse order of declaration, so tasks_ and lifetime_ go before the
// tabs and buttons that their callbacks use.
MyLearningHubScreen::~MyLearningHubScreen() = default;

// GTK can map the page more than once, for instance after it was hidden. The flag is set before
// the idle is queued, so a second mapping cannot queue the first load again.
void MyLearningHubScreen::on_map() {
  Gtk::Box::on_map();
  if (loadedOnce_) return;
  loadedOnce_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    // The callback is wrapped in the lifetime token because the page can be destroyed between
    // queuing and running.
    loadProfile();
    fetchMyTracks();
  }));
}

// Falls back to the Portuguese set when no scope is found above the page or the scope gives no
// set, so callers get a usable reference in both cases.
const AppLocalizations& MyLearningHubScreen::texts() const {
  if (LocalizationScope::of(*this)) {
    if (const AppLocalizations* l10n = AppLocalizations::of(*this)) return *l10n;
  }
  return lookupAppLocalizations(Locale("pt"));
}

void MyLearningHubScreen::applyTexts() {
  const AppLocalizations& l10n = texts();
  ui::PlainText::set(title_, l10n.hubTitle());
  ui::PlainText::set(subtitle_, l10n.hubSubtitle());
  back_.set_tooltip_text(l10n.hubBack());
  back_.get_accessible()->set_name(l10n.hubBack());
  refresh_.set_tooltip_text(l10n.hubReload());
  refresh_.get_accessible()->set_name(l10n.hubReload());
  const char* names[] = {l10n.hubTabAssigned(), l10n.hubTabTracks(), l10n.hubTabHistory()};
  for (int i = 0; i < 3; ++i) {
    auto* content = dynamic_cast<Gtk::Box*>(tabButtons_[i].get_child());
    if (!content) continue;
    // The label is found by position, as the constructor packed it after the icon. Packing
    // anything behind it would leave the tab without its text.
    auto children = content->get_children();
    if (auto* label = dynamic_cast<Gtk::Label*>(children.back())) ui::PlainText::set(*label, names[i]);
    tabButtons_[i].get_accessible()->set_name(names[i]);
  }
  assigned_.searchBar().applyTexts(l10n, sortKey_);
}

// Reads tab_ as an unchecked array index; selectTab keeps it between 0 and 2.
void MyLearningHubScreen::showTab() {
  static const char* names[] = {"assigned", "tracks", "history"};
  stack_.set_visible_child(names[tab_]);
  for (int i = 0; i < 3; ++i) {
    tabStyles_[i]->load_from_data(i == tab_ ? "* { box-shadow: inset 0 -3px @theme_selected_bg_color; "
                                              "font-weight: bold; }"
                                            : "* { box-shadow: none; opacity: 0.7; }");
  }
}

void MyLearningHubScreen::selectTab(int index) {
  // Choosing the tab already shown does nothing, not even a reload; that is left to the refresh
  // button. The range check protects the array lookups in showTab.
  if (index == tab_ || index < kAssignedTab || index > kHistoryTab) return;
  tab_ = index;
  showTab();
  // The stack switches without a transition, so the selection has settled.
  if (tab_ == kAssignedTab) loadProfile();
  if (tab_ == kTracksTab) fetchMyTracks();
}

void MyLearningHubScreen::reloadLearningData() {
  loadProfile();
  fetchMyTracks();
}

void MyLearningHubScreen::setQuery(std::string query) {
  // An unchanged query causes no rebuild. A new one rebuilds the assigned tab alone; the other two
  // tabs are left as they are.
  if (query == query_) return;
  query_ = std::move(query);
  assigned_.body().markNeedsBuild();
}

void MyLearningHubScreen::setSortKey(std::string key) {
  if (key == sortKey_) return;
  sortKey_ = std::move(key);
  assigned_.body().markNeedsBuild();
}

// Can be null when no such provider is installed above the page, so callers have to test the
// result, as loadProfile does.
ProfileProvider* MyLearningHubScreen::profile() const { return ui::StateScope::maybeRead<ProfileProvider>(*this); }

TrackProvider* MyLearningHubScreen::tracks() const { return ui::StateScope::maybeRead<TrackProvider>(*this); }

void MyLearningHubScreen::loadProfile() {
  // Detached rather than spawned in tasks_, so the load is not tied to the hub's own tasks.
  if (ProfileProvider* state = profile()) async::detach(state->loadProfile(std::nullopt, true));
}

void MyLearningHubScreen::fetchMyTracks() {
  if (TrackProvider* state = tracks()) async::detach(state->fetchMyTracks());
}

// The feed starts with this single video as its list and at second 0 when no start is given. The
// page is built here and handed to the coroutine, which owns it until the push.
void MyLearningHubScreen::openAssignedVideo(const VideoModel& video, std::optional<int> startAtSeconds) {
  VideoFeedScreen::Params params;
  params.config = config_;
  params.targetVideoId = video.id();
  params.startAtSeconds = startAtSeconds.value_or(0);
  params.initialVideos = {video};
  tasks_.spawn(runAssignedFeed(std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{})));
}

// A plain push is enough here, since nothing is reloaded when this feed closes.
void MyLearningHubScreen::openHistoryVideo(const VideoModel& video) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  VideoFeedScreen::Params params;
  params.config = config_;
  params.targetVideoId = video.id();
  params.initialVideos = {video};
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  navigator->push(std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{}),
                  std::move(settings));
}

void MyLearningHubScreen::openTrack(const std::string& trackId) {
  tasks_.spawn(runTimeline(std::make_unique<TrackTimelineScreen>(trackId)));
}

async::Task<void> MyLearningHubScreen::runAssignedFeed(std::unique_ptr<Gtk::Widget> page) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  // Without a navigator the coroutine ends and the page it owns is destroyed unshown.
  if (!navigator) co_return;
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  async::Task<std::optional<bool>> closed = navigator->pushForResult<bool>(std::move(page), std::move(settings));
  // Resumes when the feed closes. The result is ignored, so the reload follows whatever value the
  // page returned.
  co_await closed;
  if (ui::WidgetLifetime::pageShown(*this)) loadProfile();
}

async::Task<void> MyLearningHubScreen::runTimeline(std::unique_ptr<Gtk::Widget> page) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  ui::RouteSettings settings;
  settings.name = "TrackTimelineScreen";
  async::Task<std::optional<bool>> closed = navigator->pushForResult<bool>(std::move(page), std::move(settings));
  co_await closed;
  // The hub itself may have been closed during the wait, so this test has to come after it and
  // before the reloads.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  fetchMyTracks();
  loadProfile();
}

}  // namespace quorlen::app
