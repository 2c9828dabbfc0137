/*
 * Shows the paged video feed with its filter chips, action buttons, empty and failure pages, and
 * polls for the bell's unread flags. A new selection goes through startOver, which drops the
 * running request and the list; loadVideos then starts fetchPage, which appends what is new, and
 * refresh brings the pager and the buttons into line with the state. The list is handed to the
 * preload service as a shared pointer, so it is changed in place. generation_ ties a reply to the
 * selection that asked for it, and coroutines check after a wait that the page is still shown.
 */
#include "app/feed/video_feed_screen.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/account/login_screen.h"
#include "app/account/profile_screen.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ugc_camera_recorder.h"
#include "app/creation/upload_screen.h"
#include "app/feed/load_more_page.h"
#include "app/feed/offline_library_screen.h"
#include "app/feed/video_player_item.h"
#include "app/feed/video_preload_service.h"
#include "app/feed/video_search_delegate.h"
#include "app/learning/ai_chat_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/notifications_screen.h"
#include "platform/http/client.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

namespace {

// Shares the pager's key space with the video ids; the leading control character keeps it apart
// from an ordinary id.
constexpr const char* kLoadMoreKey =
    "\x1f"
    "load-more";

// Null when no such service is registered. The callers test for it, and the feed then works
// without prefetched players.
std::shared_ptr<services::VideoPreloadService> preloadService() {
  return sl().isRegistered<services::VideoPreloadService>() ? sl().get<services::VideoPreloadService>() : nullptr;
}

// The position of the target among the videos handed in, for example 2 when it is the third.
// Without a target, or when the list lacks it, the feed starts at 0.
int startIndexOf(const VideoFeedScreen::Params& params) {
  if (!params.targetVideoId) return 0;
  const auto& list = params.initialVideos;
  auto found =
      std::find_if(list.begin(), list.end(), [&](const VideoModel& v) { return v.id() == *params.targetVideoId; });
  return found == list.end() ? 0 : static_cast<int>(found - list.begin());
}

void makeIconButton(Gtk::Button& button, const char* icon, const std::string& name) {
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_accessible()->set_name(name);
  button.set_tooltip_text(name);
}

// Reads a flag strictly: a missing key, a null, a number such as 1, or a status that is no object
// at all counts as false.
bool bellFlagOf(const nlohmann::json& status, const char* key) {
  auto it = status.find(key);
  return it != status.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

VideoFeedScreen::VideoFeedScreen(AppConfig config) : VideoFeedScreen(Params{std::move(config)}, Environment{}) {}

// The clock is dereferenced while the members are set up, so it must not be null. The pager's
// start index is read from params_, not from the argument, which has been moved from by then;
// params_ must therefore stay ahead of pager_ in the order of members.
VideoFeedScreen::VideoFeedScreen(Params params, Environment environment)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      params_(std::move(params)),
      clock_(*environment.clock),
      lifecycle_(environment.lifecycle),
      searchPage_(std::move(environment.searchPage)),
      videos_(std::make_shared<std::vector<VideoModel>>()),
      topBar_(Gtk::ORIENTATION_HORIZONTAL, 4),
      actions_(Gtk::ORIENTATION_HORIZONTAL, 0),
      pager_(ui::VerticalPager::Delegate{[this](int i) { return pageKey(i); }, [this](int i) { return buildPage(i); },
                                         [this](int i, Gtk::Widget& page) { updatePage(i, page); },
                                         [this] { return currentPageHoldsFeed(); }},
             startIndexOf(params_), *environment.clock),
      emptyPage_(Gtk::ORIENTATION_VERTICAL, 12),
      failurePage_(Gtk::ORIENTATION_VERTICAL, 16),
      bannerRow_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("page");
  feedType_ = params_.initialFeedType.value_or(b2b() ? FeedPage::kOfficialTracks : FeedPage::kDiscover);
  buildChrome();
  pager_.signalPageChanged().connect([this](int index) { onPageChanged(index); });
  if (auto auth = sl().get<services::AuthService>()) {
    ui::WidgetLifetime::listen(*this, auth->sessionChanges(), [this] { onSessionChanged(); });
  }

  if (!params_.initialVideos.empty()) {
    *videos_ = params_.initialVideos;
    // Videos handed in by the caller stand as a finished list: no load-more page is added and
    // nothing is fetched until a new selection starts over.
    hasMore_ = false;
    isLoading_ = false;
    currentIndex_ = startIndexOf(params_);
    if (auto preload = preloadService()) preload->updateFeed(videos_, currentIndex_);
    refresh();
  } else {
    refresh();
    loadVideos();
  }
  startNotificationPolling();
}

// The timer and the coroutines call back into this object, so they stop first. The pager lets go
// of its pages before the preload service disposes of its players.
VideoFeedScreen::~VideoFeedScreen() {
  pollTimer_.cancel();
  loading_.reset();
  tasks_.cancelAll();
  pager_.clear();
  if (auto preload = preloadService()) preload->disposeAll();
}

// ---- Layout -------------------------------------------------------------------

void VideoFeedScreen::buildChrome() {
  topBar_.pack_start(chips_, Gtk::PACK_EXPAND_WIDGET);
  chips_.signalTapped().connect([this](const FeedChipsBar::Chip& chip) { onChipTapped(chip); });

  makeIconButton(searchButton_, "system-search-symbolic", "Pesquisar");
  makeIconButton(learningButton_, "accessories-dictionary-symbolic", "Meu Aprendizado");
  makeIconButton(recordButton_, "camera-video-symbolic", "Gravar Dica UGC");
  makeIconButton(uploadButton_, "list-add-symbolic", "Adicionar Vídeo");
  makeIconButton(offlineButton_, "network-offline-symbolic", "Biblioteca Offline");
  makeIconButton(profileButton_, "avatar-default-symbolic", "Perfil");
  bell_.set_tooltip_text("Notificações");
  // Covers these three buttons only. The learning and offline buttons get their texts in
  // refreshChrome, and the others keep the names given above.
  LocalizationScope::applyTexts(actions_, [this](const AppLocalizations& texts) {
    for (auto [button, text] : {std::pair<Gtk::Widget*, const char*>{&searchButton_, texts.feedSearch()},
                                {&profileButton_, texts.profileTitle()},
                                {&bell_, texts.notifTitle()}}) {
      button->set_tooltip_text(text);
      button->get_accessible()->set_name(text);
    }
  });
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&searchButton_, &learningButton_, &recordButton_,
                                                            &uploadButton_, &bell_, &offlineButton_, &profileButton_}) {
    actions_.pack_start(*w, Gtk::PACK_SHRINK);
  }
  // refreshChrome decides whether these are visible, by session, role and business model. A
  // show_all() from a parent would otherwise reveal them to everyone.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&learningButton_, &recordButton_, &uploadButton_}) {
    w->set_no_show_all(true);
  }
  topBar_.pack_start(actions_, Gtk::PACK_SHRINK);
  actions_.set_halign(Gtk::ALIGN_END);
  // Where the chips and the actions do not fit side by side, the chips take
  // a line of their own above the actions: squeezed beside them, the row
  // showed its chips cut ("Dicas Rá"). The choice rests on the bar's width
  // alone, which its orientation does not change.
  topBar_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    int minimum = 0, actions = 0;
    actions_.get_preferred_width(minimum, actions);
    // Measured with the actions' natural width. With chips of 500, spacing of 4 and actions of 280
    // the row needs 784: a bar of 800 keeps one line, a bar of 780 takes two.
    const bool fits = chips_.wholeRowWidth() + topBar_.get_spacing() + actions <= allocation.get_width();
    const Gtk::Orientation wanted = fits ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL;
    // After this allocation: a resize asked for inside it is lost.
    if (topBar_.get_orientation() != wanted)
      Glib::signal_idle().connect_once(sigc::track_obj([this, wanted] { topBar_.set_orientation(wanted); }, *this));
  });
  pack_start(topBar_, Gtk::PACK_SHRINK);

  searchButton_.signal_clicked().connect([this] { tasks_.spawn(openSearch()); });
  learningButton_.signal_clicked().connect([this] { push(std::make_unique<MyLearningHubScreen>(params_.config, 0)); });
  recordButton_.signal_clicked().connect([this] { pushThenReloadOnTrue(std::make_unique<UgcCameraRecorder>()); });
  uploadButton_.signal_clicked().connect([this] { pushThenReloadOnTrue(std::make_unique<UploadScreen>()); });
  bell_.signal_clicked().connect([this] {
    if (!signedIn()) {
      showHint(l10n().loginToSeeNotifications());
      tasks_.spawn(openLogin());
      return;
    }
    tasks_.spawn(openNotifications());
  });
  offlineButton_.signal_clicked().connect([this] { push(std::make_unique<OfflineLibraryScreen>()); });
  profileButton_.signal_clicked().connect([this] { onProfileTapped(); });

  body_.add(pager_, "pager");
  body_.add(emptyPage_, "empty");
  emptyPage_.set_valign(Gtk::ALIGN_CENTER);
  emptyPage_.set_halign(Gtk::ALIGN_CENTER);
  failurePage_.set_valign(Gtk::ALIGN_CENTER);
  failurePage_.set_halign(Gtk::ALIGN_CENTER);
  failureText_.set_text(LoadMorePage::kFailureText);
  failureText_.get_style_context()->add_class("error-text");
  retryButton_.set_label("Tentar novamente");
  retryButton_.get_style_context()->add_class("filled");
  retryButton_.set_halign(Gtk::ALIGN_CENTER);
  retryButton_.signal_clicked().connect([this] { retry(); });
  auto* failureIcon = Gtk::manage(new Gtk::Image());
  failureIcon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  failurePage_.pack_start(*failureIcon, Gtk::PACK_SHRINK);
  failurePage_.pack_start(failureText_, Gtk::PACK_SHRINK);
  failurePage_.pack_start(retryButton_, Gtk::PACK_SHRINK);
  body_.add(failurePage_, "failure");
  bodyOverlay_.add(body_);

  makeIconButton(tutorButton_, "face-smile-symbolic", "Tutor de IA");
  // Over the video, like the player's other overlay buttons: a round dark
  // disc with a white icon, the same in both schemes.
  if (auto* icon = dynamic_cast<Gtk::Image*>(tutorButton_.get_image())) icon->set_pixel_size(24);
  ui::addWidgetCss(tutorButton_,
                   "* { background-image: none; background-color: rgba(0,0,0,0.6); color: white;"
                   " border: 1px solid rgba(255,255,255,0.3); border-radius: 50%; box-shadow: none;"
                   " min-width: 44px; min-height: 44px; padding: 0; }"
                   " *:hover { background-color: rgba(0,0,0,0.75); }");
  tutorButton_.set_halign(Gtk::ALIGN_END);
  tutorButton_.set_valign(Gtk::ALIGN_END);
  tutorButton_.set_margin_end(16);
  // Above the player's control bar (about 62 px with its margins), whose
  // right end holds the full-screen button; the side column sits above it.
  tutorButton_.set_margin_bottom(76);
  tutorButton_.set_no_show_all(true);
  tutorButton_.signal_clicked().connect([this] { push(std::make_unique<AiChatScreen>()); });
  bodyOverlay_.add_overlay(tutorButton_);
  bodyOverlay_.set_vexpand(true);
  pack_start(bodyOverlay_, Gtk::PACK_EXPAND_WIDGET);

  auto* school = Gtk::manage(new Gtk::Image());
  school->set_from_icon_name("accessories-dictionary-symbolic", Gtk::ICON_SIZE_BUTTON);
  bannerText_.set_line_wrap(true);
  bannerRow_.set_margin_top(8);
  bannerRow_.set_margin_bottom(8);
  bannerRow_.set_margin_start(12);
  bannerRow_.set_margin_end(12);
  bannerRow_.pack_start(*school, Gtk::PACK_SHRINK);
  bannerRow_.pack_start(bannerText_, Gtk::PACK_SHRINK);
  banner_.add(bannerRow_);
  banner_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  banner_.set_transition_duration(500);
  pack_start(banner_, Gtk::PACK_SHRINK);
}

void VideoFeedScreen::refresh() {
  // One page beyond the videos is kept while more can be loaded or the last load failed. With 20
  // videos that makes 21 pages, and index 20 is the load-more page.
  const int count = static_cast<int>(videos_->size()) + (hasMore_ || failed_ ? 1 : 0);
  pager_.setPageCount(count);
  pager_.refreshPages();
  const char* body = "pager";
  // An empty list that is still loading stays on the pager, whose load-more page shows the
  // progress. A failure with videos already listed stays there too, and that same page offers the
  // retry.
  if (videos_->empty() && !isLoading_) body = failed_ ? "failure" : "empty";
  // Rebuilt each time it is due, since its buttons depend on the session, the role and the active
  // filter.
  if (std::string(body) == "empty") rebuildEmptyPage();
  if (body_.get_visible_child_name() != body) body_.set_visible_child(body, Gtk::STACK_TRANSITION_TYPE_NONE);
  refreshChrome();
}

void VideoFeedScreen::refreshChrome() {
  chips_.setChips(chipsFor());
  const bool in = signedIn();
  const std::string who = role();
  learningButton_.set_tooltip_text(l10n().myLearning());
  learningButton_.get_accessible()->set_name(l10n().myLearning());
  offlineButton_.set_tooltip_text(l10n().offlineLibrary());
  offlineButton_.get_accessible()->set_name(l10n().offlineLibrary());
  learningButton_.set_visible(in && b2b());
  recordButton_.set_visible(in && b2b());
  // Uploading goes by role alone, whereas learning and recording need the b2b model.
  uploadButton_.set_visible(in && (who == "manager" || who == "admin"));
  tutorButton_.set_visible(in);
  bell_.setFlags(hasDirect_, hasEveryone_, hasAny_);

  const bool banner = params_.config.enableTrainingProgress() && !videos_->empty();
  bannerText_.set_text(in ? "Modo Treinamento: Seu progresso está sendo validado."
                          : "Modo Treinamento: Faça login para salvar seu progresso.");
  // The row is shown but not hidden again here: the revealer still needs its content while it
  // slides away.
  if (banner) bannerRow_.show_all();
  banner_.set_reveal_child(banner);
}

void VideoFeedScreen::rebuildEmptyPage() {
  ui::WidgetDisposal::takeOutChildren(emptyPage_);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(80);
  emptyPage_.pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_text("Nenhum vídeo encontrado.");
  title->get_style_context()->add_class("headline-small");
  emptyPage_.pack_start(*title, Gtk::PACK_SHRINK);
  // The page offers what this user can do next: log in when signed out, post a video as manager or
  // admin, and otherwise only a line of text.
  const std::string who = role();
  if (!signedIn()) {
    auto* login = Gtk::make_managed<Gtk::Button>("Faça login para postar vídeos!");
    login->get_style_context()->add_class("text");
    login->signal_clicked().connect([this] { tasks_.spawn(openLogin()); });
    emptyPage_.pack_start(*login, Gtk::PACK_SHRINK);
  } else if (who == "manager" || who == "admin") {
    auto* post = Gtk::make_managed<Gtk::Button>("Postar Primeiro Vídeo");
    auto* add = Gtk::make_managed<Gtk::Image>();
    add->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    post->set_image(*add);
    post->set_always_show_image(true);
    post->get_style_context()->add_class("filled");
    post->signal_clicked().connect([this] { pushThenReloadOnTrue(std::make_unique<UploadScreen>()); });
    emptyPage_.pack_start(*post, Gtk::PACK_SHRINK);
  } else {
    auto* line = Gtk::make_managed<Gtk::Label>();
    line->set_text("Não há treinamentos disponíveis para você no momento.");
    line->set_justify(Gtk::JUSTIFY_CENTER);
    emptyPage_.pack_start(*line, Gtk::PACK_SHRINK);
  }
  if (selectedTag_ || searchQuery_) {
    auto* clear = Gtk::make_managed<Gtk::Button>("Limpar filtros");
    clear->get_style_context()->add_class("text");
    clear->signal_clicked().connect([this] {
      // The button is a child of the page that the reload rebuilds.
      Glib::signal_idle().connect_once(lifetime_.wrap([this] { filterByTag(std::nullopt); }));
    });
    emptyPage_.pack_start(*clear, Gtk::PACK_SHRINK);
  }
  for (Gtk::Widget* child : emptyPage_.get_children()) Gtk::manage(child);
  emptyPage_.show_all();
}

// Feeds come first, then the configured tags. With two allowed tags a b2b tenant gets 4 + 2 = 6
// chips, the other model 2 + 2 = 4. The isFeed flag is what onChipTapped later uses to tell the
// two kinds apart.
std::vector<FeedChipsBar::Chip> VideoFeedScreen::chipsFor() const {
  std::vector<FeedChipsBar::Chip> chips;
  const std::vector<const char*> feeds = b2b()
                                             ? std::vector<const char*>{FeedPage::kOfficialTracks, FeedPage::kQuickTips,
                                                                        FeedPage::kFollowing, FeedPage::kAssigned}
                                             : std::vector<const char*>{FeedPage::kDiscover, FeedPage::kFollowing};
  for (const char* feed : feeds) chips.push_back({feed, true, feedType_ == feed});
  // Tags are marked only within a discovery feed. While selectedTag_ is empty it equals no tag, so
  // none is marked.
  const bool discovery = FeedPage::isDiscovery(feedType_);
  for (const std::string& tag : params_.config.allowedTags()) {
    chips.push_back({tag, false, discovery && selectedTag_ == tag});
  }
  return chips;
}

std::string VideoFeedScreen::bodyShown() const { return body_.get_visible_child_name(); }

// ---- Selection and pages ------------------------------------------------------

void VideoFeedScreen::onChipTapped(const FeedChipsBar::Chip& chip) {
  if (chip.isFeed) {
    switchFeed(chip.name);
    return;
  }
  // A tag tapped outside the discovery feeds moves to the tenant's default feed first. The field
  // is set directly because switchFeed would start a load of its own just before filterByTag
  // starts another.
  if (!FeedPage::isDiscovery(feedType_)) feedType_ = b2b() ? FeedPage::kOfficialTracks : FeedPage::kDiscover;
  filterByTag(chip.name);
}

// Without `force` the current feed is left alone; with it the same feed is loaded afresh from page
// 1. Either way a switch that goes through also drops the tag and the search.
void VideoFeedScreen::switchFeed(const std::string& name, bool force) {
  if (name == feedType_ && !force) return;
  // Refused before anything changes, so a signed-out user keeps the feed already on screen.
  if (name == FeedPage::kFollowing && !signedIn()) {
    showHint(l10n().loginToSeeFollowing());
    return;
  }
  feedType_ = name;
  selectedTag_.reset();
  searchQuery_.reset();
  startOver();
}

// A tag and a search exclude each other: setting one clears the other. An empty tag therefore
// removes both filters, while the feed itself stays.
void VideoFeedScreen::filterByTag(std::optional<std::string> tag) {
  selectedTag_ = std::move(tag);
  searchQuery_.reset();
  startOver();
}

void VideoFeedScreen::applySearch(std::string title) {
  searchQuery_ = std::move(title);
  selectedTag_.reset();
  startOver();
}

void VideoFeedScreen::startOver() {
  // The running request belongs to the former selection: it goes, and its
  // reply could not land anyway (another generation).
  ++generation_;
  loading_.reset();
  // Destroying the task skips the line in fetchPage that clears this flag. Left true, it would
  // make loadVideos below refresh and return without a request.
  isLoading_ = false;
  failed_ = false;
  videos_->clear();
  hasMore_ = true;
  page_ = 1;
  loadVideos();
}

// A failure leaves hasMore_ false, which loadVideos refuses, so it has to be set again here. page_
// has not moved, so the page that failed is the one asked for.
void VideoFeedScreen::retry() {
  if (isLoading_) return;
  failed_ = false;
  hasMore_ = true;
  loadVideos();
}

void VideoFeedScreen::loadVideos() {
  if (isLoading_ || !hasMore_) {
    refresh();
    return;
  }
  isLoading_ = true;
  failed_ = false;
  // Drawn before the request starts, so that the load-more page shows the loading state.
  refresh();
  // The request carries its own copy of the selection, generation and page; later taps change the
  // fields without touching it.
  FeedPage::Selection selection{feedType_, selectedTag_, searchQuery_};
  loading_.emplace(fetchPage(generation_, std::move(selection), page_));
}

async::Task<void> VideoFeedScreen::fetchPage(std::uint64_t generation, FeedPage::Selection selection, int page) {
  std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  // Left empty rather than passed as an empty string when the session has no key.
  std::optional<std::string> key;
  if (!auth->currentApiKey().empty()) key = auth->currentApiKey();
  std::vector<VideoModel> received;
  std::size_t records = 0;
  // Kept until after the check below, so that the failure of an outdated request cannot mark the
  // new selection as failed.
  std::optional<std::string> failure;
  try {
    http::Request request = FeedPage::request(*api, selection, page, auth->getToken(), key);
    http::Client client(clock_);
    async::Task<http::Response> sending = client.send(std::move(request));
    http::Response reply = co_await sending;
    if (reply.status() == 200) {
      FeedPage::Decoded decoded = FeedPage::decode(reply);
      received = std::move(decoded.videos);
      records = decoded.records;
    } else {
      failure = std::to_string(reply.status());
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // An outdated reply leaves everything alone, isLoading_ included, because that flag now belongs
  // to the newer request.
  if (generation != generation_ || !ui::WidgetLifetime::pageShown(*this)) co_return;
  isLoading_ = false;
  if (failure) {
    log::error("Erro ao carregar vídeos: " + *failure);
    // Stops loadVideos from asking again by itself. failed_ keeps the extra page in the count, so
    // the retry button stays within reach.
    hasMore_ = false;
    failed_ = true;
    refresh();
    co_return;
  }
  int added = 0;
  for (VideoModel& video : received) {
    // Compared with the list as it grows, so an id repeated within one reply is dropped as well as
    // one from an earlier page.
    const bool known =
        std::any_of(videos_->begin(), videos_->end(), [&](const VideoModel& v) { return v.id() == video.id(); });
    if (known) continue;
    videos_->push_back(std::move(video));
    ++added;
  }
  log::info("✅ Loaded " + std::to_string(added) + " new videos (Total: " + std::to_string(videos_->size()) +
            ") for Feed: " + selection.feed);
  // Counted before repeats and unreadable records were dropped.
  if (records >= static_cast<size_t>(FeedPage::kLimit)) {
    ++page_;
  } else {
    hasMore_ = false;
  }
  // Players first, so the pages built next take the prefetched ones.
  if (auto preload = preloadService()) preload->updateFeed(videos_, currentIndex_);
  refresh();

  if (params_.targetVideoId) {
    log::info("🎯 Target ID: " + *params_.targetVideoId);
    std::string ids;
    for (const VideoModel& v : *videos_) ids += (ids.empty() ? "" : ", ") + v.id();
    log::info("🎥 Available IDs in Feed: [" + ids + "]");
    auto found = std::find_if(videos_->begin(), videos_->end(),
                              [&](const VideoModel& v) { return v.id() == *params_.targetVideoId; });
    // -1 means that the videos loaded so far do not include the target; it is logged and no jump
    // follows.
    const int index = found == videos_->end() ? -1 : static_cast<int>(found - videos_->begin());
    log::info("📊 Found Index: " + std::to_string(index));
    if (index >= 0) jumpToTargetAfterNextFrame(index);
  }
}

// Waits for the next frame tick, so the pager can take in the new pages before it is told to move.
// The selection may change in between, hence the captured generation and the second look at the
// list's size. Both paths return false, so the callback runs once.
void VideoFeedScreen::jumpToTargetAfterNextFrame(int index) {
  const std::uint64_t generation = generation_;
  add_tick_callback([this, index, generation](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (generation != generation_ || index >= static_cast<int>(videos_->size())) return false;
    log::info("🚀 Jumping to page " + std::to_string(index));
    pager_.jumpToPage(index);
    return false;
  });
}

void VideoFeedScreen::onPageChanged(int index) {
  // buildPage and updatePage compare with this to tell the active player from its neighbours. It
  // can equal the number of videos when the load-more page is in view.
  currentIndex_ = index;
  if (auto preload = preloadService()) preload->preload(index);
}

// Divides the indexes as buildPage does: those below the list's size are videos, the one after
// them is the load-more page. The two must agree, or a page would be filed under another page's
// key.
std::string VideoFeedScreen::pageKey(int index) const {
  if (index < static_cast<int>(videos_->size())) return (*videos_)[size_t(index)].id();
  return kLoadMoreKey;
}

std::unique_ptr<Gtk::Widget> VideoFeedScreen::buildPage(int index) {
  if (index >= static_cast<int>(videos_->size())) {
    auto page = std::make_unique<LoadMorePage>(l10n().loadMore());
    page->button().signal_clicked().connect([this] {
      // After a failure loadVideos alone would only refresh, since hasMore_ is false; retry sets
      // it again first.
      if (failed_) {
        retry();
      } else {
        loadVideos();
      }
    });
    return page;
  }
  const VideoModel& video = (*videos_)[size_t(index)];
  VideoPlayerItem::Params params;
  params.config = params_.config;
  params.video = video;
  params.isActive = index == currentIndex_;
  params.playIntro = feedType_ == FeedPage::kAssigned;
  // The start position belongs to the targeted video only; the others get none from here.
  if (params_.targetVideoId && video.id() == *params_.targetVideoId) params.startAtSeconds = params_.startAtSeconds;
  // The callbacks hold the id, not the index or a reference: the list can be emptied, and
  // appending to it can move its elements.
  const std::string id = video.id();
  params.onCommentAdded = [this, id] {
    // Counts up from the current entry, not from the copy the page was built with: starting at 4,
    // two comments in a row give 5 and then 6. If the video has left the list, nothing happens.
    for (const VideoModel& v : *videos_) {
      if (v.id() == id) {
        replaceVideo(id, VideoModel::Changes{.commentsCount = v.commentsCount() + 1});
        return;
      }
    }
  };
  params.onLikeChanged = [this, id](bool isLiked, std::int64_t likes) {
    replaceVideo(id, VideoModel::Changes{.likes = likes, .isLiked = isLiked});
  };
  VideoPlayerItem::Environment environment;
  environment.clock = &clock_;
  environment.lifecycle = lifecycle_;
  return std::make_unique<VideoPlayerItem>(std::move(params), environment);
}

void VideoFeedScreen::updatePage(int index, Gtk::Widget& page) {
  if (auto* item = dynamic_cast<VideoPlayerItem*>(&page)) {
    // A player page whose index the list no longer reaches, as after startOver has emptied it,
    // keeps the video it has.
    if (index < static_cast<int>(videos_->size())) item->update((*videos_)[size_t(index)], index == currentIndex_);
  } else if (auto* more = dynamic_cast<LoadMorePage*>(&page)) {
    more->setState(isLoading_, failed_, failed_ ? "Tentar novamente" : l10n().loadMore());
  }
}

// An id that is not in the list changes nothing. Refreshing the pages is enough here, because
// neither the page count nor the buttons depend on a video's likes or comments.
void VideoFeedScreen::replaceVideo(const std::string& id, const VideoModel::Changes& changes) {
  for (VideoModel& v : *videos_) {
    if (v.id() == id) v = v.copyWith(changes);
  }
  pager_.refreshPages();
}

// An open quiz or attention checkpoint must be answered where it is.
bool VideoFeedScreen::currentPageHoldsFeed() {
  // The load-more page is not a player, so the cast gives null there and the feed is free to move.
  VideoPlayerItem* item = itemAt(pager_.currentPage());
  return item && item->holdsFeed();
}

VideoPlayerItem* VideoFeedScreen::itemAt(int index) { return dynamic_cast<VideoPlayerItem*>(pager_.pageAt(index)); }

LoadMorePage* VideoFeedScreen::loadMorePage() {
  return dynamic_cast<LoadMorePage*>(pager_.pageAt(static_cast<int>(videos_->size())));
}

void VideoFeedScreen::onSessionChanged() {
  // Another user or tenant: nothing of the former session stays.
  hasDirect_ = hasEveryone_ = hasAny_ = false;
  // Signing out ends the polling, since the unread flags belong to a user.
  if (!signedIn()) pollTimer_.cancel();
  if (params_.initialVideos.empty()) {
    // The following feed needs a session, so a signed-out user is moved to the default feed before
    // the reload asks for it.
    if (feedType_ == FeedPage::kFollowing && !signedIn())
      feedType_ = b2b() ? FeedPage::kOfficialTracks : FeedPage::kDiscover;
    startOver();
  } else {
    // A list handed in by the caller was not fetched for the session, so it stays and only the
    // display is brought up to date.
    refresh();
  }
}

// ---- Unread notifications -------------------------------------------------------

void VideoFeedScreen::startNotificationPolling() {
  // Keeps a repeated call from leaving two timers running.
  pollTimer_.cancel();
  if (!signedIn()) return;
  // Asked at once, so the bell does not wait a whole interval for its first state.
  checkNotifications();
  pollTimer_ = async::Timer::periodic(clock_, kPollInterval, [this] { checkNotifications(); });
}

// Serves the timer and the return from the notifications page alike. The route is tested first so
// that a screen without one is not mistaken for a closed page, which would end its polling.
void VideoFeedScreen::checkNotifications() {
  // A feed taken off its navigator is closed, though it lives until the
  // next idle.
  if (ui::Route::of(*this) && !ui::WidgetLifetime::pageShown(*this)) {
    pollTimer_.cancel();
    return;
  }
  if (!signedIn()) return;
  tasks_.spawn(pollOnce());
}

async::Task<void> VideoFeedScreen::pollOnce() {
  std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
  nlohmann::json status;
  try {
    async::Task<nlohmann::json> asking = api->getNotificationStatus();
    status = co_await asking;
  } catch (const std::exception& e) {
    log::error(std::string("Error polling notifications: ") + e.what());
    // A failed poll keeps the flags last known; the timer asks again at its next turn.
    co_return;
  }
  // The session may end while the request runs. Without this check the reply would bring back the
  // flags that onSessionChanged has just cleared.
  if (!ui::WidgetLifetime::pageShown(*this) || !signedIn()) co_return;
  hasDirect_ = bellFlagOf(status, "direct");
  hasEveryone_ = bellFlagOf(status, "everyone");
  hasAny_ = bellFlagOf(status, "any");
  bell_.setFlags(hasDirect_, hasEveryone_, hasAny_);
}

// ---- Top bar --------------------------------------------------------------------

bool VideoFeedScreen::signedIn() const { return sl().get<services::AuthService>()->isAuthenticated(); }

// An empty role, given when there is no user, matches neither "manager" nor "admin", so the upload
// button stays hidden.
std::string VideoFeedScreen::role() const {
  const auto& user = sl().get<services::AuthService>()->currentUser();
  return user ? user->role() : "";
}

bool VideoFeedScreen::b2b() const { return params_.config.businessModel() == AppBusinessModel::b2b; }

// Falls back to Portuguese when no localization is found for this widget. The result is a
// reference, so the set it names must outlive the call.
const AppLocalizations& VideoFeedScreen::l10n() const {
  if (const AppLocalizations* set = AppLocalizations::of(*this)) return *set;
  return lookupAppLocalizations(Locale("pt"));
}

void VideoFeedScreen::showHint(const char* text) { ui::SnackBar::show(*this, text); }

// Without a navigator the page is destroyed when the pointer goes out of scope, and nothing opens.
void VideoFeedScreen::push(std::unique_ptr<Gtk::Widget> page) {
  if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->push(std::move(page));
}

void VideoFeedScreen::pushThenReloadOnTrue(std::unique_ptr<Gtk::Widget> page) {
  tasks_.spawn(openForReload(std::move(page)));
}

async::Task<void> VideoFeedScreen::openForReload(std::unique_ptr<Gtk::Widget> page) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  async::Task<std::optional<bool>> pushed = navigator->pushForResult<bool>(std::move(page));
  std::optional<bool> done = co_await pushed;
  // Leaving the page without a result counts as false. The reload has to be forced, because
  // switchFeed would otherwise return at once for the feed already selected.
  if (done.value_or(false) && ui::WidgetLifetime::pageShown(*this)) switchFeed(feedType_, true);
}

async::Task<void> VideoFeedScreen::openSearch() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  // The environment can supply its own search page. The explicit pointer type gives both branches
  // of the choice the same type.
  std::unique_ptr<Gtk::Widget> page =
      searchPage_ ? searchPage_() : std::unique_ptr<Gtk::Widget>(std::make_unique<VideoSearchDelegate>());
  async::Task<std::optional<nlohmann::json>> pushed = navigator->pushForResult<nlohmann::json>(std::move(page));
  std::optional<nlohmann::json> picked = co_await pushed;
  // Leaving the search without a pick gives no value and keeps the current feed and filters.
  if (!picked || !picked->is_object() || !ui::WidgetLifetime::pageShown(*this)) co_return;
  // Only the title of the picked entry is used: it becomes the search text of a fresh load, so the
  // feed shows what the backend returns for it.
  auto title = picked->find("titulo");
  if (title == picked->end() || !title->is_string()) co_return;
  applySearch(title->get<std::string>());
}

async::Task<void> VideoFeedScreen::openNotifications() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  async::Task<std::optional<bool>> pushed =
      navigator->pushForResult<bool>(std::make_unique<NotificationsScreen>(params_.config, clock_));
  co_await pushed;
  // The page's result does not matter. The flags are asked for again right away, as they may have
  // changed while the notifications were open.
  if (ui::WidgetLifetime::pageShown(*this)) checkNotifications();
}

async::Task<void> VideoFeedScreen::openLogin() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  async::Task<std::optional<bool>> pushed =
      navigator->pushForResult<bool>(std::make_unique<LoginScreen>(params_.config));
  std::optional<bool> signedInNow = co_await pushed;
  // Brings the buttons, chips and banner into line with the new session; this call does not fetch
  // the list again.
  if (signedInNow.value_or(false) && ui::WidgetLifetime::pageShown(*this)) refresh();
}

void VideoFeedScreen::onProfileTapped() {
  if (!signedIn()) {
    tasks_.spawn(openLogin());
    return;
  }
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  // When this feed is the top page and another lies beneath it, the button goes back to that one
  // instead of stacking a profile page. In any other case the profile is opened on top.
  if (navigator->canPop() && navigator->top() && &navigator->top()->page() == this) {
    navigator->pop();
  } else {
    navigator->push(std::make_unique<ProfileScreen>(params_.config));
  }
}

}  // namespace quorlen::app
