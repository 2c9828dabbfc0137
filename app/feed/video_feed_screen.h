#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"
#include "app/feed/feed_bell.h"
#include "app/feed/feed_chips_bar.h"
#include "app/feed/feed_page.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/lifecycle/app_lifecycle.h"
#include "platform/ui/widgets/vertical_pager.h"

namespace quorlen::app {

class AppLocalizations;
class LoadMorePage;
class VideoPlayerItem;

// The vertical feed: one player page per screen height, the chips of the
// feeds and tags, the top bar's actions, the unread-notification bell
// (polled every 30 seconds while the user who opened it is signed in), the
// AI tutor's button and the training banner.
//
// Pages are requested only through the "load more" page. Each selection
// (feed, tag, search) has a generation: a reply of an older one is dropped
// and the new selection's first page leaves at once. A failed page shows a
// failure line with a retry; the videos already loaded stay.
class VideoFeedScreen : public Gtk::Box {
 public:
  struct Params {
    AppConfig config = AppConfig::defaultConfig();
    // None: "Trilhas Oficiais" for a b2b tenant, else "Descobrir".
    std::optional<std::string> initialFeedType;
    std::optional<std::string> targetVideoId;
    // Given to the target video's page only.
    int startAtSeconds = 0;
    // Shown instead of loaded pages when not empty; nothing is requested
    // until another feed, tag or search is picked.
    std::vector<VideoModel> initialVideos;
  };

  struct Environment {
    async::Clock* clock = &async::Clock::system();
    // The player pages' (none: their window's).
    ui::AppLifecycle* lifecycle = nullptr;
    // The search page, popped with the picked video's map (none: nothing
    // picked). None: a page still to be built.
    std::function<std::unique_ptr<Gtk::Widget>()> searchPage;
  };

  static constexpr async::Milliseconds kPollInterval{30000};

  explicit VideoFeedScreen(AppConfig config);
  VideoFeedScreen(Params params, Environment environment);
  ~VideoFeedScreen() override;
  VideoFeedScreen(const VideoFeedScreen&) = delete;
  VideoFeedScreen& operator=(const VideoFeedScreen&) = delete;

  // Requests the next page of the current selection, unless one is loading
  // or there is none.
  void loadVideos();
  // Makes `name` the current feed and starts over from its first page
  // (the same name again only with `force`).
  void switchFeed(const std::string& name, bool force = false);
  // Sets (or clears) the tag of the discovery feed and starts over.
  void filterByTag(std::optional<std::string> tag);
  void applySearch(std::string title);
  // After a failed page: the same page again.
  void retry();

  const AppConfig& config() const { return params_.config; }
  // As the page was opened.
  const Params& params() const { return params_; }
  const std::string& feedType() const { return feedType_; }
  const std::vector<VideoModel>& videos() const { return *videos_; }
  bool isLoading() const { return isLoading_; }
  bool hasMore() const { return hasMore_; }
  bool failed() const { return failed_; }
  int page() const { return page_; }
  int currentIndex() const { return currentIndex_; }
  const std::optional<std::string>& selectedTag() const { return selectedTag_; }
  const std::optional<std::string>& searchQuery() const { return searchQuery_; }
  bool hasDirect() const { return hasDirect_; }
  bool hasEveryone() const { return hasEveryone_; }
  bool hasAny() const { return hasAny_; }
  bool polling() const { return pollTimer_.active(); }

  // What the screen shows, for tests and the accessibility tree.
  ui::VerticalPager& pager() { return pager_; }
  // The page of video `index`, when it exists as a widget.
  bool currentPageHoldsFeed();
  VideoPlayerItem* itemAt(int index);
  // The last page, when it exists as a widget.
  LoadMorePage* loadMorePage();
  FeedChipsBar& chipsBar() { return chips_; }
  FeedBell& bell() { return bell_; }
  Gtk::Button& searchButton() { return searchButton_; }
  Gtk::Button& learningButton() { return learningButton_; }
  Gtk::Button& recordButton() { return recordButton_; }
  Gtk::Button& uploadButton() { return uploadButton_; }
  Gtk::Button& offlineButton() { return offlineButton_; }
  Gtk::Button& profileButton() { return profileButton_; }
  Gtk::Button& tutorButton() { return tutorButton_; }
  // "pager", "empty" or "failure".
  std::string bodyShown() const;
  Gtk::Box& emptyPage() { return emptyPage_; }
  Gtk::Box& failurePage() { return failurePage_; }
  Gtk::Revealer& trainingBanner() { return banner_; }
  Gtk::Label& trainingBannerText() { return bannerText_; }

 private:
  void buildChrome();
  void refresh();
  void refreshChrome();
  void rebuildEmptyPage();
  std::vector<FeedChipsBar::Chip> chipsFor() const;
  void onChipTapped(const FeedChipsBar::Chip& chip);
  void startOver();
  async::Task<void> fetchPage(std::uint64_t generation, FeedPage::Selection selection, int page);
  void jumpToTargetAfterNextFrame(int index);
  void onPageChanged(int index);
  std::string pageKey(int index) const;
  std::unique_ptr<Gtk::Widget> buildPage(int index);
  void updatePage(int index, Gtk::Widget& page);
  void replaceVideo(const std::string& id, const VideoModel::Changes& changes);
  void onSessionChanged();

  void startNotificationPolling();
  void checkNotifications();
  async::Task<void> pollOnce();

  bool signedIn() const;
  std::string role() const;
  bool b2b() const;
  const AppLocalizations& l10n() const;
  void showHint(const char* text);
  void push(std::unique_ptr<Gtk::Widget> page);
  // Pushes `page`; when it is popped with true, the current feed starts over.
  void pushThenReloadOnTrue(std::unique_ptr<Gtk::Widget> page);
  async::Task<void> openSearch();
  async::Task<void> openNotifications();
  async::Task<void> openForReload(std::unique_ptr<Gtk::Widget> page);
  async::Task<void> openLogin();
  void onProfileTapped();

  Params params_;
  async::Clock& clock_;
  ui::AppLifecycle* lifecycle_;
  std::function<std::unique_ptr<Gtk::Widget>()> searchPage_;

  std::string feedType_;
  // Shared with the preload service, which reads pages appended later.
  std::shared_ptr<std::vector<VideoModel>> videos_;
  bool isLoading_ = false;
  bool hasMore_ = true;
  bool failed_ = false;
  std::optional<std::string> selectedTag_;
  std::optional<std::string> searchQuery_;
  int page_ = 1;
  int currentIndex_ = 0;
  std::uint64_t generation_ = 0;
  bool hasDirect_ = false;
  bool hasEveryone_ = false;
  bool hasAny_ = false;
  async::Timer pollTimer_;

  // Layout: top bar, body (pager, empty page or failure page) under the
  // tutor's button, training banner.
  Gtk::Box topBar_;
  FeedChipsBar chips_;
  Gtk::Box actions_;
  Gtk::Button searchButton_;
  Gtk::Button learningButton_;
  Gtk::Button recordButton_;
  Gtk::Button uploadButton_;
  FeedBell bell_;
  Gtk::Button offlineButton_;
  Gtk::Button profileButton_;
  Gtk::Overlay bodyOverlay_;
  Gtk::Stack body_;
  ui::VerticalPager pager_;
  Gtk::Box emptyPage_;
  Gtk::Box failurePage_;
  Gtk::Label failureText_;
  Gtk::Button retryButton_;
  Gtk::Button tutorButton_;
  Gtk::Revealer banner_;
  Gtk::Box bannerRow_;
  Gtk::Label bannerText_;

  async::LifetimeToken lifetime_;
  // The running page request: replaced (and so cancelled) by a new selection.
  std::optional<async::Task<void>> loading_;
  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
