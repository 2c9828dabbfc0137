/*
 * Shows one track's timeline and redraws it from the track holder, which other pages share. The
 * first mapping schedules load(), which starts a fetch that can outlive the page; the holder's
 * notifications and the end of the fetch both lead to onHolderChanged(), which asks for a rebuild
 * when the result would look different. build() records what it draws in the built members, and
 * the row, scroll and tap handlers then work from that recorded track rather than from the holder.
 * Widget pointers are valid for one build and are cleared at the start of the next.
 */
#include "app/learning/track_timeline_screen.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/track_module_row.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_timeline_header.h"
#include "app/learning/track_timeline_title_bar.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr int kTimelineBottomGap = 50;

// The holder's load and join run on their own: closing the page must not cut
// them off halfway (the holder would keep its loading flag). `done` is the
// page's part, wrapped with its lifetime.
async::Task<void> timelineFetch(std::shared_ptr<TrackProvider> tracks, std::string trackId,
                                std::function<void()> done) {
  // `tracks` is a shared pointer kept in this coroutine's frame, so the holder stays alive until
  // the fetch ends, even if the page is gone by then.
  auto fetching = tracks->fetchTrackDetails(std::move(trackId));
  try {
    co_await fetching;
  } catch (...) {
    // Must run on failure too: it lowers loadsRunning_, and a count that stayed above zero would
    // keep a page without its track on the spinner.
    done();
    throw;
  }
  done();
}

async::Task<void> timelineJoin(std::shared_ptr<TrackProvider> tracks, std::string trackId,
                               std::function<void(bool)> done) {
  auto joining = tracks->joinTrack(std::move(trackId));
  bool joined = false;
  try {
    joined = co_await joining;
  } catch (...) {
    // An exception counts as a join that did not happen. Reporting it clears joining_, so the
    // button works again.
    done(false);
    throw;
  }
  done(joined);
}

}  // namespace

TrackTimelineScreen::TrackTimelineScreen(std::string trackId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      trackId_(std::move(trackId)),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

TrackTimelineScreen::~TrackTimelineScreen() = default;

// A widget is mapped again each time it is hidden and shown, so loadAsked_ limits this to the
// first time. Later reloads come from playVideo().
void TrackTimelineScreen::on_map() {
  Gtk::Box::on_map();
  if (loadAsked_) return;
  loadAsked_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] { load(); }));
}

TrackProvider* TrackTimelineScreen::holder() const { return ui::StateScope::maybeRead<TrackProvider>(*this); }

// For work that may outlive the page, which needs a share in the holder; holder() gives a plain
// pointer for use on the spot. Null when there is no scope or no registered provider, and load()
// and join() then do nothing.
std::shared_ptr<TrackProvider> TrackTimelineScreen::sharedHolder() const {
  ui::StateScope* scope = ui::StateScope::of(*this);
  if (!scope || !scope->isRegistered<TrackProvider>()) return nullptr;
  return scope->getShared<TrackProvider>();
}

// Without localizations the page falls back to Portuguese, the language of its fixed texts.
const AppLocalizations& TrackTimelineScreen::texts() const {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  return l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
}

void TrackTimelineScreen::load() {
  std::shared_ptr<TrackProvider> tracks = sharedHolder();
  if (!tracks) return;
  loadStarted_ = true;
  // A count rather than a flag, because loads can overlap: closing a video may start a second one
  // while the first still runs. The count then goes 2, 1, 0, and the page stops counting as
  // loading after the last reply. It is raised before the fetch starts, so that notifications
  // during the fetch already see it.
  ++loadsRunning_;
  std::function<void()> done = lifetime_.wrap([this] {
    --loadsRunning_;
    onHolderChanged();
  });
  async::detach(timelineFetch(std::move(tracks), trackId_, std::move(done)));
  // The holder does not announce changes to loadStarted_ and loadsRunning_, which viewOf() reads,
  // so the page checks itself here.
  onHolderChanged();
}

// The holder keeps one current track for all pages, so the id must match: a page for "b" shows the
// spinner while the holder still has "a". A matching track wins over both loading and errors, so a
// reload, even a failed one, leaves the timeline on screen.
TrackTimelineScreen::View TrackTimelineScreen::viewOf(const TrackProvider& state) const {
  const std::optional<TrackModel>& current = state.currentTrack();
  if (current && current->id() == trackId_) return View::Timeline;
  // Until this page's own read has answered, a missing track is not a failure.
  if (state.isLoading() || loadsRunning_ > 0 || !loadStarted_) return View::Loading;
  // Also reached when the read ended without making this track current, for instance because
  // another track was asked for later.
  return View::Failed;
}

// The holder also notifies for lists this page does not show. Comparing first avoids throwing away
// the rows and header for those changes.
void TrackTimelineScreen::onHolderChanged() {
  TrackProvider* state = holder();
  if (!built_ || !state || !sameAsBuilt(*state)) body_.markNeedsBuild();
}

// Compares just what the view draws: the error text for a failure, the track for a timeline, and
// nothing more for the spinner.
bool TrackTimelineScreen::sameAsBuilt(const TrackProvider& state) const {
  const View view = viewOf(state);
  if (view != builtView_) return false;
  if (view == View::Failed) return state.error() == builtError_;
  // viewOf() answers Timeline only when currentTrack() has a value, so dereferencing it relies on
  // the check above.
  if (view == View::Timeline) return builtTrack_ && *state.currentTrack() == *builtTrack_;
  return true;
}

std::unique_ptr<Gtk::Widget> TrackTimelineScreen::build(ui::Rebuilder& rebuilder) {
  // A new copy of the same track keeps the place the learner scrolled to.
  const bool wasTimeline = built_ && builtView_ == View::Timeline;
  std::optional<double> offset;
  // Read before the resets below, which drop both the old scroller and the old rows.
  if (wasTimeline && scroller_) offset = scroller_->get_vadjustment()->get_value();
  const std::size_t rowsBefore = rows_.size();

  // These pointers refer to widgets of the previous build. Clearing them all first means that a
  // view which does not make a part leaves null, and the handlers test for that.
  spinnerShown_ = false;
  failure_ = nullptr;
  titleBar_ = nullptr;
  header_ = nullptr;
  sectionTitle_ = nullptr;
  scroller_ = nullptr;
  rowList_ = nullptr;
  rows_.clear();
  restoreOffset_.reset();

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->set_vexpand(true);
  TrackProvider* state = ui::StateScope::maybeRead<TrackProvider>(rebuilder);
  // built_ is left as it was, so a page that has never drawn a state keeps asking for a rebuild on
  // the next change.
  if (!state) return page;
  // build() runs many times, and without this flag each run would add a listener, so that one
  // change would call onHolderChanged() several times.
  if (!listening_) {
    listening_ = true;
    ui::WidgetLifetime::listen(*this, *state, [this] { onHolderChanged(); });
  }
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));

  built_ = true;
  builtView_ = viewOf(*state);
  builtError_ = state->error();
  // A copy, so that rows, taps and the comparison in sameAsBuilt() keep to the track as drawn
  // after the holder has replaced its own.
  builtTrack_ = builtView_ == View::Timeline ? state->currentTrack() : std::nullopt;

  if (builtView_ == View::Loading) {
    // A slow backend must not trap the learner on the spinner.
    titleBar_ = Gtk::make_managed<TrackTimelineTitleBar>(std::nullopt);
    titleBar_->backButton().signal_clicked().connect(lifetime_.wrap([this] { goBack(); }));
    page->pack_start(*titleBar_, Gtk::PACK_SHRINK);
    auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->set_vexpand(true);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    spinnerShown_ = true;
  } else if (builtView_ == View::Failed) {
    titleBar_ = Gtk::make_managed<TrackTimelineTitleBar>(std::nullopt);
    titleBar_->backButton().signal_clicked().connect(lifetime_.wrap([this] { goBack(); }));
    page->pack_start(*titleBar_, Gtk::PACK_SHRINK);
    failure_ = Gtk::make_managed<Gtk::Label>();
    // The holder's error text is shared by its operations, and each clears it when it starts, so
    // it can be empty even though this track is missing.
    ui::PlainText::set(*failure_, builtError_.empty() ? std::string("Falha ao carregar trilha.") : builtError_);
    failure_->set_line_wrap(true);
    failure_->set_justify(Gtk::JUSTIFY_CENTER);
    failure_->set_valign(Gtk::ALIGN_CENTER);
    failure_->set_vexpand(true);
    failure_->set_margin_start(24);
    failure_->set_margin_end(24);
    page->pack_start(*failure_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    if (offset) restoreOffset_ = offset;
    // release() and Gtk::manage() pass ownership from the unique_ptr to the page's box. The old
    // row count is used only when the previous view was a timeline.
    page->pack_start(*Gtk::manage(buildTimeline(*builtTrack_, l10n, wasTimeline ? rowsBefore : 0).release()),
                     Gtk::PACK_EXPAND_WIDGET);
  }
  page->show_all();
  return page;
}

std::unique_ptr<Gtk::Widget> TrackTimelineScreen::buildTimeline(const TrackModel& track, const AppLocalizations& l10n,
                                                                std::size_t rowsWanted) {
  auto overlay = std::make_unique<Gtk::Overlay>();
  overlay->set_vexpand(true);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the column takes the width of the page, so long labels wrap
  // instead of running off to the side.
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  // Room for the title bar's row; the bar lies over the list, and its lower
  // part (transparent, until the scroll shrinks it) lets input through.
  auto* barSpace = Gtk::make_managed<Gtk::Box>();
  barSpace->set_size_request(-1, TrackTimelineTitleBar::kCollapsedHeight);
  column->pack_start(*barSpace, Gtk::PACK_SHRINK);

  header_ = Gtk::make_managed<TrackTimelineHeader>(track, l10n.timelineJoinTrack(), lifetime_.wrap([this] { join(); }));
  header_->set_margin_start(16);
  header_->set_margin_end(16);
  column->pack_start(*header_, Gtk::PACK_SHRINK);

  sectionTitle_ = Gtk::make_managed<Gtk::Label>("Módulos da Trilha");
  sectionTitle_->set_xalign(0);
  sectionTitle_->set_margin_start(20);
  sectionTitle_->set_margin_top(24);
  sectionTitle_->set_margin_bottom(12);
  ui::addWidgetCss(*sectionTitle_, "* { font-weight: bold; font-size: larger; }");
  column->pack_start(*sectionTitle_, Gtk::PACK_SHRINK);

  rowList_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  rowList_->set_margin_start(16);
  rowList_->set_margin_end(16);
  column->pack_start(*rowList_, Gtk::PACK_SHRINK);
  // At least one batch, and after a rebuild at least as many rows as before, so that the list can
  // reach the earlier scroll position. If 45 rows existed, 45 are made again unless kRowBatch is
  // larger; addRows() stops at the number of modules.
  addRows(std::max(kRowBatch, rowsWanted));

  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, kTimelineBottomGap);
  column->pack_start(*end, Gtk::PACK_SHRINK);
  scroller_->add(*column);
  overlay->add(*scroller_);

  titleBar_ = Gtk::make_managed<TrackTimelineTitleBar>(track.title());
  titleBar_->backButton().signal_clicked().connect(lifetime_.wrap([this] { goBack(); }));
  overlay->add_overlay(*titleBar_);
  overlay->set_overlay_pass_through(*titleBar_, true);
  auto adjustment = scroller_->get_vadjustment();
  titleBar_->follow(adjustment);
  // The bar lies over the list, not inside it: a wheel over the bar would
  // otherwise stop at the overlay and never scroll the list.
  overlay->add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // The final `false` connects this ahead of the overlay's default handler. Returning false passes
  // the event on as usual.
  overlay->signal_scroll_event().connect(
      [this](GdkEventScroll* event) {
        if (!scroller_ || !event->window) return false;
        gpointer owner = nullptr;
        // In GTK 3 the user data of a GdkWindow is the widget that owns it, which tells where the
        // wheel event began before it bubbled up to the overlay.
        gdk_window_get_user_data(event->window, &owner);
        auto* target = owner ? Glib::wrap(GTK_WIDGET(owner)) : nullptr;
        // Events that began in the list have already passed through the scroller. Forwarding them
        // would give it the same event twice.
        if (!target || target == scroller_ || target->is_ancestor(*scroller_)) return false;
        return scroller_->event(reinterpret_cast<GdkEvent*>(event));
      },
      false);

  // More rows as the end of what is made comes near, and the place of the
  // previous build once the list is long enough again.
  auto onScroll = lifetime_.wrap([this] {
    if (!scroller_) return;
    auto adj = scroller_->get_vadjustment();
    if (restoreOffset_) {
      const double reachable = adj->get_upper() - adj->get_page_size();
      adj->set_value(std::min(*restoreOffset_, std::max(0.0, reachable)));
      if (reachable >= *restoreOffset_) restoreOffset_.reset();
    }
    // True when less than one page of list remains below the visible part. With a value of 300, a
    // page of 500 and an upper bound of 1200, 300 + 1000 reaches 1200 and a batch is added; at a
    // value of 100 it would not be.
    if (builtTrack_ && rows_.size() < builtTrack_->videos().size() &&
        adj->get_value() + 2 * adj->get_page_size() >= adj->get_upper()) {
      addRows(kRowBatch);
    }
  });
  adjustment->signal_value_changed().connect(onScroll);
  // This signal reports a new list height or page size, so a tall window gets further batches
  // without any scrolling: each batch raises the upper bound and brings the handler back until the
  // test fails or the modules run out.
  adjustment->signal_changed().connect(onScroll);
  return overlay;
}

// Appends the next modules after those already shown. Rows are only ever added at the end, so a
// row's place in rows_ is also its module's index.
void TrackTimelineScreen::addRows(std::size_t count) {
  if (!rowList_ || !builtTrack_) return;
  const std::vector<TrackVideoModel>& modules = builtTrack_->videos();
  std::shared_ptr<services::ApiService> api =
      sl().isRegistered<services::ApiService>() ? sl().get<services::ApiService>() : nullptr;
  const std::size_t from = rows_.size();
  // Cuts the last batch short: with 20 rows made, 20 more wanted and 33 modules, `from` is 20 and
  // `to` is 33.
  const std::size_t to = std::min(modules.size(), from + count);
  for (std::size_t index = from; index < to; ++index) {
    const VideoModel& video = modules[index].video();
    // Without the API service the model's own thumbnail address is used, or the video's address
    // when it has none.
    std::string thumbnail =
        api ? api->getThumbnailUrl(video.url(), video.thumbnailUrl()) : video.thumbnailUrl().value_or(video.url());
    // The third argument compares with the whole track, so it is true for the track's last module
    // and not for the last row of each batch.
    auto* row =
        Gtk::make_managed<TrackModuleRow>(modules[index], index, index + 1 == modules.size(), std::move(thumbnail));
    // The handler keeps the index, not a reference to the module, and onModuleTapped() looks the
    // module up again and checks the range.
    row->card().signal_clicked().connect(lifetime_.wrap([this, index] { onModuleTapped(index); }));
    rowList_->pack_start(*row, Gtk::PACK_SHRINK);
    // Each row enters once, however often the page is built again.
    if (index >= enteredRows_) {
      ui::EntranceAnimation::play(*row, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(400),
                                         std::chrono::milliseconds(100 * index), 24});
      enteredRows_ = index + 1;
    }
    rows_.push_back(row);
  }
  rowList_->show_all();
}

void TrackTimelineScreen::onModuleTapped(std::size_t index) {
  if (!builtTrack_ || index >= builtTrack_->videos().size()) return;
  const TrackVideoModel& module = builtTrack_->videos()[index];
  if (module.isLocked()) {
    ui::SnackBar::show(*this, texts().timelineLockedModule(), ui::colors::red);
    return;
  }
  // Unlike the detached fetch, playVideo() uses the page again after its wait, so it goes into the
  // page's own tasks.
  tasks_.spawn(playVideo(module.video().id()));
}

async::Task<void> TrackTimelineScreen::playVideo(std::string videoId) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator || !builtTrack_) co_return;
  VideoFeedScreen::Params params;
  // When no AuthService is registered, the default configuration stays and its business model
  // picks the feed type below.
  if (sl().isRegistered<services::AuthService>())
    params.config = sl().get<services::AuthService>()->configNotifier().value();
  params.initialFeedType =
      std::string(params.config.businessModel() == AppBusinessModel::b2b ? "Trilhas Oficiais" : "Descobrir");
  params.targetVideoId = std::move(videoId);
  // Nothing suspends between the check of builtTrack_ and this loop, so a rebuild cannot replace
  // the track in between.
  for (const TrackVideoModel& module : builtTrack_->videos()) params.initialVideos.push_back(module.video());
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  std::unique_ptr<Gtk::Widget> page =
      std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{});
  async::Task<std::optional<bool>> closed = navigator->pushForResult<bool>(std::move(page), std::move(settings));
  // The route's result is ignored; the wait serves only to learn that the feed has closed.
  co_await closed;
  // What was watched changes the modules' states on the backend.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  load();
}

void TrackTimelineScreen::join() {
  // Clicks while the join runs send nothing more.
  if (joining_) return;
  std::shared_ptr<TrackProvider> tracks = sharedHolder();
  if (!tracks) return;
  joining_ = true;
  // After a successful join the holder reloads the details itself, and the usual rebuild replaces
  // the button with the progress part, so load() is not called here. The page may have left the
  // screen by now, in which case no message is shown.
  std::function<void(bool)> done = lifetime_.wrap([this](bool joined) {
    joining_ = false;
    if (!joined || !ui::WidgetLifetime::pageShown(*this)) return;
    ui::SnackBar::show(*this, texts().timelineJoinSuccess(), ui::colors::green);
  });
  async::detach(timelineJoin(std::move(tracks), trackId_, std::move(done)));
}

void TrackTimelineScreen::goBack() {
  ui::Route* route = ui::Route::of(*this);
  // Pops only while this page is the current route, so a click that arrives late cannot close a
  // different page.
  if (route && route->isCurrent() && route->navigator()) route->navigator()->pop();
}

}  // namespace quorlen::app
