#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>
#include "app/core/controls/activity_spinner.h"

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"
#include "app/feed/subtitle_line.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/media/media_player.h"
#include "platform/media/video_surface.h"
#include "platform/ui/lifecycle/app_lifecycle.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class AlternativeAudio;
class AttentionPopupWidget;
class HistoryRegistration;
class OfflineVideoProvider;
class PlayerSubtitles;
class PoaPopupHost;
class PlayerOverlay;
class VideoSocialActions;
class PoaProvider;
class QuizGate;

// One full-screen video page of the feed (also the offline and LMS players):
// the main player and its surface, the title intro, the lock cover, the
// error view, watch-history records and the quiz gate.
//
// The page never disposes a player: players come from the preload service,
// which owns the ones it caches; the page drops its subscriptions and its
// surface, then its reference. Media is opened once the page is inside a
// window (the offline state is read from the widget tree).
class VideoPlayerItem : public Gtk::Stack {
 public:
  using Milliseconds = media::MediaPlayer::Milliseconds;

  struct Params {
    AppConfig config = AppConfig::defaultConfig();
    VideoModel video = VideoModel(VideoModel::Fields{});
    bool isActive = false;
    bool playIntro = false;
    // Used only above zero; then it wins over the saved position.
    std::optional<int> startAtSeconds;
    std::function<void()> onCommentAdded;
    std::function<void(bool isLiked, std::int64_t likes)> onLikeChanged;
    // After a complete record without a quiz pass, with its rate.
    std::function<void(double)> onCompleted;
    // After a recorded quiz pass, with the score 100.
    std::function<void(int)> onQuizPassed;
    // onCompleted and onQuizPassed may come after the page is gone; they run
    // only while this lives (none: always).
    std::optional<async::LifetimeToken::Weak> callbackOwner;
  };

  struct Environment {
    async::Clock* clock = &async::Clock::system();
    // None: the lifecycle of the window that holds the page.
    ui::AppLifecycle* lifecycle = nullptr;
  };

  static constexpr Milliseconds kIntroDuration{5000};
  static constexpr Milliseconds kIntroFade{500};

  explicit VideoPlayerItem(Params params);
  VideoPlayerItem(Params params, Environment environment);
  ~VideoPlayerItem() override;
  VideoPlayerItem(const VideoPlayerItem&) = delete;
  VideoPlayerItem& operator=(const VideoPlayerItem&) = delete;

  // The feed's new copy of the video and whether this page is the current one.
  void update(VideoModel video, bool isActive);

  // The intro's title: path prefixes and a trailing upload stamp removed,
  // each word capitalised.
  static std::string cleanTitle(const std::string& title);

  const VideoModel& video() const { return params_.video; }
  bool isActive() const { return params_.isActive; }
  bool isInitialized() const { return isInitialized_; }
  bool hasError() const { return hasError_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  bool showIntro() const { return showIntro_; }
  double introOpacity() const { return introOpacity_; }
  bool historyRegistered() const { return historyRegistered_; }
  bool isRegistering() const;
  const std::shared_ptr<media::MediaPlayer>& player() const { return player_; }
  Milliseconds currentPosition() const { return currentPosition_; }
  Milliseconds mediaDuration() const { return mediaDuration_; }
  std::int64_t watchedMs() const { return watchedMs_; }

  // What the page shows, for tests and the accessibility tree.
  media::VideoSurface* surface() { return surface_; }
  Gtk::Label& errorLabel() { return errorText_; }
  Gtk::Widget& errorView() { return errorView_; }
  Gtk::Widget& lockCover() { return lockCover_; }
  Gtk::Button& lockBackButton() { return lockBack_; }
  Gtk::Widget& introCover() { return introCover_; }
  Gtk::Label& introLabel() { return introTitle_; }
  Gtk::Button& quizButton() { return quizButton_; }
  ActivitySpinner& loadingSpinner() { return loadingSpinner_; }
  ActivitySpinner& quizSpinner() { return quizSpinner_; }
  QuizGate& quizGate() { return *quiz_; }
  // The attention popup while a checkpoint is open on this page.
  AttentionPopupWidget* attentionPopup();
  // A quiz or an attention checkpoint is open: the feed stays on this page.
  bool holdsFeed();

  // Subtitles and the second audio track (none without a main player).
  PlayerSubtitles& subtitles() { return *subtitles_; }
  AlternativeAudio* alternativeAudio() { return audio_.get(); }
  SubtitleLine& subtitleLine() { return subtitleLine_; }
  // The subtitle and audio-track settings, in the window.
  void showMediaSettingsDialog();
  // Progress bar, left block, buy-now pill and side column.
  PlayerOverlay& overlay() { return *overlay_; }
  // The side column's "Mídia" control.
  Gtk::Button& mediaButton();
  // Likes, follow, comments, reports, gifts and the product offer.
  VideoSocialActions& social() { return *social_; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void buildLayout();
  void refresh();
  void wireSocialActions();
  void start();
  async::Task<void> initPlayer();
  async::Task<void> openOrResume(std::string source, bool localFile);
  void markInitialized();
  void setError(std::optional<std::string> message);
  void subscribe();
  void startIntroTimer();
  void cancelIntro();
  void onIntroElapsed();
  void onFadeDone();

  void onBuffering(bool buffering);
  void onError(const std::string& text);
  void onPlaying(bool playing);
  void onPosition(Milliseconds position);
  void onDuration(Milliseconds duration);
  void onCompleted(bool completed);
  void applyPositionRules();
  void onLifecycle(ui::AppLifecycle::State state);

  void play();
  void pause();
  void seekToStartAndPlay();
  void accrueSpan();
  bool completedForPreload() const;
  void savePosition();
  bool offline();
  // Starts a watch-history record; `after` runs (while the page lives) when
  // it has finished or was not started.
  void registerHistory(std::optional<double> forcedRate, bool quizPassed, std::function<void()> after = {});
  void showAchievementDialog();
  void closeCurrentScreen();

  void onMediaTracksChanged();
  PoaProvider* poaProvider();
  OfflineVideoProvider* offlineProvider();

  Params params_;
  async::Clock& clock_;
  std::unique_ptr<ui::AppLifecycle> ownLifecycle_;
  ui::AppLifecycle* lifecycle_ = nullptr;
  sigc::connection lifecycleConnection_;

  std::shared_ptr<media::MediaPlayer> player_;
  std::optional<std::string> playerFailure_;
  // Found while the page is in its window: the page reads connectivity from
  // it also once it has left the widget tree (the record made on closing).
  std::weak_ptr<OfflineVideoProvider> offlineState_;
  std::vector<sigc::connection> subscriptions_;

  bool started_ = false;
  bool isInitialized_ = false;
  bool isDisposed_ = false;
  bool hasError_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::filesystem::path> tempFilePath_;
  std::int64_t commentsCount_ = 0;
  std::int64_t likes_ = 0;
  bool isLiked_ = false;

  bool showIntro_ = false;
  double introOpacity_ = 1.0;
  async::Timer introTimer_;
  async::Timer fadeTimer_;
  async::Timer fadeFrames_;
  std::chrono::steady_clock::time_point fadeStartedAt_;

  std::optional<std::chrono::steady_clock::time_point> loadStartedAt_;
  bool firstFrameReported_ = false;
  std::int64_t rebufferCount_ = 0;
  std::int64_t rebufferMs_ = 0;
  std::optional<std::chrono::steady_clock::time_point> bufferingStartedAt_;

  Milliseconds currentPosition_{0};
  Milliseconds mediaDuration_{0};
  std::int64_t watchedMs_ = 0;
  std::optional<std::chrono::steady_clock::time_point> playStartedAt_;
  Milliseconds maxPosition_{0};
  bool historyRegistered_ = false;
  std::shared_ptr<HistoryRegistration> history_;

  // Layout: the page (surface and its layers) or the error view.
  Gtk::Overlay page_;
  Gtk::Stack media_;
  ActivitySpinner loadingSpinner_{32};
  media::VideoSurface* surface_ = nullptr;
  Gtk::EventBox lockCover_;
  Gtk::Box lockBox_;
  Gtk::Label lockTitle_;
  Gtk::Label lockText_;
  Gtk::Button lockBack_;
  Gtk::EventBox introCover_;
  Gtk::Label introTitle_;
  Gtk::Button quizButton_;
  ActivitySpinner quizSpinner_;
  std::unique_ptr<QuizGate> quiz_;
  Gtk::Box errorView_;
  Gtk::Label errorText_;
  Gtk::Label errorHint_;
  SubtitleLine subtitleLine_;
  std::unique_ptr<PlayerSubtitles> subtitles_;
  std::unique_ptr<AlternativeAudio> audio_;
  sigc::signal<void()> mediaTracksChanged_;
  // The topmost layer of page_, so it goes before page_.
  std::unique_ptr<PoaPopupHost> poaPopup_;
  std::unique_ptr<PlayerOverlay> overlay_;
  std::unique_ptr<VideoSocialActions> social_;

  // Closed with the page.
  std::optional<ui::DialogHandle<bool>> achievementDialog_;
  std::optional<ui::DialogHandle<bool>> mediaDialog_;
  async::LifetimeToken lifetime_;
  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
