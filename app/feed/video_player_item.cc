/*
 * Plays one video as a page of the feed, with its lock cover, title intro, quiz, subtitles, second
 * audio track and watch record. The constructor borrows a player from the preload service and
 * builds the widgets, while opening the media waits until the page sits in a real window. From
 * then on player events drive the page: handlers update plain state members, and refresh() turns
 * that state into visible widgets. Position and completion events also decide when the quiz opens
 * and when history is sent. Asynchronous work can outlast the page, so callbacks test isDisposed_
 * or a lifetime token, and the destructor saves the position and sends the last record before it
 * lets go of the player.
 */
#include "app/feed/video_player_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <glibmm/ustring.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "app/account/profile_provider.h"
#include "app/account/profile_screen.h"
#include "app/core/controls/player_control_names.h"
#include "app/core/locator/service_locator.h"
#include "app/core/notifications/accessibility_service.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/feed/achievement_dialog.h"
#include "app/feed/alternative_audio.h"
#include "app/feed/history_registration.h"
#include "app/feed/media_settings_dialog.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "app/feed/player_overlay.h"
#include "app/feed/player_side_column.h"
#include "app/feed/player_subtitles.h"
#include "app/feed/poa_popup_host.h"
#include "app/feed/poa_provider.h"
#include "app/feed/quiz_gate.h"
#include "app/feed/video_preload_service.h"
#include "app/feed/video_social_actions.h"
#include "app/learning/track_provider.h"
#include "platform/log/log.h"
#include "platform/media/media_error.h"
#include "platform/ui/lifecycle/window_lifecycle.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

using Ms = media::MediaPlayer::Milliseconds;

void nameControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

// The provider is added to this widget's own style context, so "*" does not reach its children as
// a selector. That is why labels inside a styled box get a call of their own.
void styleWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Cuts the fraction off: a span of 16.9 ms counts as 16.
std::int64_t millisSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
}

// Used for log text; a rate of 0.98, passed in as 98, becomes "98.0".
std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

VideoPlayerItem::VideoPlayerItem(Params params) : VideoPlayerItem(std::move(params), Environment()) {}

// The order of creation matters: buildLayout() and refresh() read quiz_, subtitles_ and player_,
// so these are set up first. environment.clock is dereferenced at once and must not be null.
VideoPlayerItem::VideoPlayerItem(Params params, Environment environment)
    : params_(std::move(params)),
      clock_(*environment.clock),
      lockBox_(Gtk::ORIENTATION_VERTICAL, 16),
      lockTitle_("CONTEÚDO BLOQUEADO"),
      lockText_("Você precisa concluir o treinamento anterior desta trilha para liberar este vídeo."),
      lockBack_("VOLTAR PARA TRILHA"),
      quizButton_("Iniciar Avaliação"),
      errorView_(Gtk::ORIENTATION_VERTICAL, 12),
      errorHint_("Deslize para o próximo ↑") {
  lifecycle_ = environment.lifecycle;
  // Without a given lifecycle the page follows its own window. lifecycle_ is a plain pointer in
  // both cases, and ownLifecycle_ keeps the page's own object alive behind it.
  if (!lifecycle_) {
    ownLifecycle_ = std::make_unique<ui::WindowLifecycle>(*this);
    lifecycle_ = ownLifecycle_.get();
  }
  lifecycleConnection_ =
      lifecycle_->signalChanged().connect([this](ui::AppLifecycle::State state) { onLifecycle(state); });

  const VideoModel& video = params_.video;
  commentsCount_ = video.commentsCount();
  likes_ = video.likes();
  isLiked_ = video.isLiked();
  showIntro_ = params_.playIntro;

  history_ = std::make_shared<HistoryRegistration>(
      HistoryRegistration::Outward{params_.onCompleted, params_.onQuizPassed, params_.callbackOwner});

  // The gate acts on the page through these hooks alone, so it needs no knowledge of the player or
  // of the history rules.
  QuizGate::Hooks hooks;
  hooks.pausePlayer = [this] {
    pause();
    // The quiz is a layer of page_, not of the video surface, so fullscreen is left before it
    // shows. surface_ is tested because the hook is made before buildLayout() creates it.
    if (surface_ && surface_->isFullscreen()) surface_->exitFullscreen();
  };
  hooks.resumePlayer = [this] { play(); };
  hooks.restartPlayer = [this] { seekToStartAndPlay(); };
  hooks.registerHistory = [this](std::optional<double> rate, bool passed) { registerHistory(rate, passed); };
  // Reopens the history for another complete record; while the flag is set, registerHistory()
  // drops calls that carry no quiz pass.
  hooks.clearHistoryRegistered = [this] { historyRegistered_ = false; };
  hooks.showAchievement = [this] { showAchievementDialog(); };
  hooks.changed = [this] { refresh(); };
  quiz_ = std::make_unique<QuizGate>(video.id(), video.hasQuiz(), std::move(hooks));
  if (params_.config.enableTrainingProgress()) quiz_->prefetch();

  // A page without a player is still built. The reason is kept in playerFailure_, and initPlayer()
  // shows it as the page's error, so other code has to test player_ before use.
  try {
    auto preload =
        sl().isRegistered<services::VideoPreloadService>() ? sl().get<services::VideoPreloadService>() : nullptr;
    // Thrown into the handler below, so that a missing service and a failing getPlayer() end in
    // the same way.
    if (!preload) throw media::MediaError(media::MediaError::Kind::EngineUnavailable, "no media players");
    player_ = preload->getPlayer(video.id());
  } catch (const std::exception& e) {
    playerFailure_ = e.what();
  }
  subtitles_ = std::make_unique<PlayerSubtitles>(*sl().get<AccessibilityService>(), [this] { onMediaTracksChanged(); });
  // audio_ exists only together with a player and is tested before use; subtitles_ always exists
  // and is used without a test.
  if (player_) {
    audio_ = std::make_unique<AlternativeAudio>(
        player_, [] { return sl().get<services::VideoPreloadService>()->createAudioPlayer(); },
        [this] { onMediaTracksChanged(); });
  }

  buildLayout();
  refresh();
}

VideoPlayerItem::~VideoPlayerItem() {
  // Set first: the steps below can call back into the page, and the handlers return early once
  // they see the flag.
  isDisposed_ = true;
  poaPopup_.reset();
  tasks_.cancelAll();
  // The dialogs' callbacks hold a plain pointer to this page, so open ones must go before it does.
  if (achievementDialog_ && achievementDialog_->isOpen()) achievementDialog_->dismiss();
  if (mediaDialog_ && mediaDialog_->isOpen()) mediaDialog_->dismiss();
  // Disconnected before the pause further down, so that the player's last events no longer reach a
  // half-destroyed page.
  for (auto& subscription : subscriptions_) subscription.disconnect();
  subscriptions_.clear();
  cancelIntro();
  // Closes the running watch span. The position and the history record are written while player_
  // is still held, since registerHistory() may ask it for the duration.
  accrueSpan();
  savePosition();
  registerHistory(std::nullopt, false);
  // Tests whether the path is set, not what it holds: it is an empty path while the decryption
  // still runs. The cleaning goes by video id and needs no path.
  if (tempFilePath_) {
    async::detach(sl().get<services::OfflineVideoService>()->cleanTempVideo(params_.video.id()));
  }
  lifecycleConnection_.disconnect();
  ownLifecycle_.reset();
  // Pauses and disposes the second audio player, which is the page's own.
  audio_.reset();
  if (player_) async::detach(player_->pause());
  // The preload service or the last holder ends the player; this page only
  // lets go of it, surface first.
  if (surface_) surface_->setPlayer(nullptr);
  player_.reset();
}

// ---- Layout -----------------------------------------------------------------

void VideoPlayerItem::buildLayout() {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  nameControl(*this, "Vídeo");

  loadingSpinner_.set_halign(Gtk::ALIGN_CENTER);
  loadingSpinner_.set_valign(Gtk::ALIGN_CENTER);
  nameControl(loadingSpinner_, "Carregando vídeo");
  loadingSpinner_.start();
  media_.add(loadingSpinner_, "loading");
  surface_ = Gtk::manage(new media::VideoSurface(clock_));
  nameControl(*surface_, "Vídeo");
  PlayerControlNames::follow(*surface_);
  if (player_) surface_->setPlayer(player_);
  // Reads the lock at each tap, so a lock that update() brings or lifts counts from the next tap
  // on.
  surface_->signalTapped().connect([this] { return params_.video.isLocked(); });
  surface_->signalFullscreenChanged().connect([this](bool fullscreen) {
    if (fullscreen && !params_.video.isLocked()) play();
  });
  media_.add(*surface_, "video");
  styleWidget(media_, "background-color: black;");
  // Layers stack in the order they are added here, later ones on top. The intro therefore hides
  // the subtitles, the lock cover and the controls, while the quiz button, the quiz and its
  // spinner lie above the intro.
  page_.add(media_);
  page_.add_overlay(subtitleLine_);

  // Lock cover.
  styleWidget(lockCover_, "background-color: rgba(0,0,0,0.8);");
  // Dark in either scheme: the lock icon takes light ink.
  lockCover_.get_style_context()->add_class("on-dark");
  auto* lockIcon = Gtk::manage(new Gtk::Image());
  lockIcon->set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  lockIcon->set_pixel_size(80);
  nameControl(*lockIcon, "Bloqueado");
  styleWidget(lockTitle_, "color: white; font-weight: bold; font-size: 18pt;");
  styleWidget(lockText_, "color: rgba(255,255,255,0.7);");
  lockText_.set_line_wrap(true);
  lockText_.set_justify(Gtk::JUSTIFY_CENTER);
  lockText_.set_max_width_chars(40);
  auto* backArrow = Gtk::manage(new Gtk::Image());
  backArrow->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  lockBack_.set_image(*backArrow);
  lockBack_.set_always_show_image(true);
  lockBack_.set_halign(Gtk::ALIGN_CENTER);
  styleWidget(lockBack_, "background: #448AFF; color: white;");
  nameControl(lockBack_, lockBack_.get_label());
  lockBack_.signal_clicked().connect([this] { closeCurrentScreen(); });
  lockBox_.set_valign(Gtk::ALIGN_CENTER);
  lockBox_.set_halign(Gtk::ALIGN_CENTER);
  lockBox_.pack_start(*lockIcon, Gtk::PACK_SHRINK);
  lockBox_.pack_start(lockTitle_, Gtk::PACK_SHRINK);
  lockBox_.pack_start(lockText_, Gtk::PACK_SHRINK);
  lockBox_.pack_start(lockBack_, Gtk::PACK_SHRINK);
  lockCover_.add(lockBox_);
  nameControl(lockCover_, "CONTEÚDO BLOQUEADO");
  page_.add_overlay(lockCover_);

  // Progress bar, left block, buy-now pill and side column.
  overlay_ = std::make_unique<PlayerOverlay>(*this, clock_);
  overlay_->setVideo(params_.config, params_.video);
  overlay_->addLayersTo(page_);
  wireSocialActions();

  // Title intro.
  styleWidget(introCover_, "background-color: black;");
  styleWidget(introTitle_, "color: white; font-weight: bold; font-size: 32pt;");
  introTitle_.set_line_wrap(true);
  introTitle_.set_justify(Gtk::JUSTIFY_CENTER);
  introTitle_.set_margin_start(40);
  introTitle_.set_margin_end(40);
  ui::PlainText::set(introTitle_, cleanTitle(params_.video.title()));
  introCover_.add(introTitle_);
  page_.add_overlay(introCover_);

  // Start-evaluation button.
  auto* quizIcon = Gtk::manage(new Gtk::Image());
  // Not the theme's question mark: its diamond reads as a broken character.
  quizIcon->set_from_icon_name("checkbox-checked-symbolic", Gtk::ICON_SIZE_BUTTON);
  quizButton_.set_image(*quizIcon);
  quizButton_.set_always_show_image(true);
  quizButton_.set_halign(Gtk::ALIGN_CENTER);
  quizButton_.set_valign(Gtk::ALIGN_END);
  quizButton_.set_margin_bottom(85);
  styleWidget(quizButton_, "background: #7C3AED; color: white; border-radius: 24px;");
  nameControl(quizButton_, quizButton_.get_label());
  quizButton_.signal_clicked().connect([this] { quiz_->startEvaluation(); });
  page_.add_overlay(quizButton_);

  page_.add_overlay(*quiz_);
  quizSpinner_.set_halign(Gtk::ALIGN_CENTER);
  quizSpinner_.set_valign(Gtk::ALIGN_CENTER);
  quizSpinner_.set_size_request(48, 48);
  nameControl(quizSpinner_, "Carregando avaliação");
  page_.add_overlay(quizSpinner_);

  // Error view.
  styleWidget(errorView_, "background-color: #212121;");
  auto* errorIcon = Gtk::manage(new Gtk::Image());
  errorIcon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  nameControl(*errorIcon, "Erro");
  styleWidget(*errorIcon, "color: #F44336;");
  styleWidget(errorText_, "color: white;");
  errorText_.set_line_wrap(true);
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  styleWidget(errorHint_, "color: #9E9E9E; font-size: 9pt;");
  errorView_.set_valign(Gtk::ALIGN_FILL);
  // errorView_ itself fills the page so that its dark background covers the full height; this
  // inner column is what centres the icon and the texts.
  auto* errorColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  errorColumn->set_valign(Gtk::ALIGN_CENTER);
  errorColumn->set_vexpand(true);
  errorColumn->pack_start(*errorIcon, Gtk::PACK_SHRINK);
  errorColumn->pack_start(errorText_, Gtk::PACK_SHRINK);
  errorColumn->pack_start(errorHint_, Gtk::PACK_SHRINK);
  errorView_.pack_start(*errorColumn, Gtk::PACK_EXPAND_WIDGET);

  add(page_, "page");
  add(errorView_, "error");
  // This also reveals the lock, intro, quiz and spinner layers. The refresh() after it hides those
  // whose state is off, so the two calls must keep this order.
  show_all();
  refresh();
}

// The side controls drive the social side of the video; counters and the
// follow state come back from it, changed only by the backend's replies.
void VideoPlayerItem::wireSocialActions() {
  VideoSocialActions::Callbacks callbacks{params_.onLikeChanged, params_.onCommentAdded};
  social_ = std::make_unique<VideoSocialActions>(*this, params_.video, std::move(callbacks));
  PlayerSideColumn& side = overlay_->sideColumn();
  side.signalLike().connect([this] { social_->darLike(); });
  side.signalComments().connect([this] { social_->showCommentDialog(); });
  side.signalFollow().connect([this] { social_->toggleFollow(); });
  side.signalGifts().connect([this] { social_->showGiftSheet(); });
  side.signalReport().connect([this] { social_->showReportDialog(); });
  side.signalMedia().connect([this] { showMediaSettingsDialog(); });
  overlay_->signalOpenProduct().connect(
      [this](const std::string&, const std::optional<std::string>&) { social_->openProductOffer(); });
  social_->signalLikePulse().connect([this] { overlay_->sideColumn().pulseLike(); });
  // The results are copied into the page's own members because refresh() draws from those, and
  // update() writes to them as well when the feed brings new values.
  social_->signalChanged().connect([this] {
    likes_ = social_->likes();
    isLiked_ = social_->isLiked();
    commentsCount_ = social_->commentsCount();
    overlay_->sideColumn().setFollowing(social_->isFollowing());
    refresh();
  });
}

Gtk::Button& VideoPlayerItem::mediaButton() { return overlay_->sideColumn().mediaButton(); }

// The one place that maps the page's state to visible widgets. It can be called repeatedly and in
// any state after construction; handlers change members first and then call it, onPosition() with
// every position event.
void VideoPlayerItem::refresh() {
  if (isDisposed_) return;
  if (hasError_) {
    // onError() sets hasError_ without a message, so the line with the title appears unless an
    // earlier message is still kept.
    ui::PlainText::set(errorText_, errorMessage_.value_or("Vídeo indisponível: " + params_.video.title()));
    set_visible_child(errorView_);
  } else {
    set_visible_child(page_);
  }
  media_.set_visible_child(isInitialized_ ? static_cast<Gtk::Widget&>(*surface_) : loadingSpinner_);
  lockCover_.set_visible(params_.video.isLocked());
  introCover_.set_visible(showIntro_);
  introCover_.set_opacity(introOpacity_);
  // The cue text is empty whenever subtitles are off.
  subtitleLine_.show(subtitles_->cueText(), subtitles_->mode() == PlayerSubtitles::kDescriptive);
  const bool training = params_.config.enableTrainingProgress();
  // Offered only in training mode, while a quiz exists, is not yet passed and is not already open.
  quizButton_.set_visible(training && quiz_->hasQuiz() && !quiz_->passed() && !quiz_->showing());
  // The gate can be showing before its quiz has arrived, so the layer waits for both.
  quiz_->set_visible(quiz_->showing() && quiz_->quiz().has_value());
  quizSpinner_.set_visible(quiz_->loading());
  if (overlay_) {
    overlay_->setProgress(currentPosition_, mediaDuration_);
    overlay_->setCounters(likes_, isLiked_, commentsCount_);
  }
  if (quiz_->loading()) {
    quizSpinner_.start();
  } else {
    quizSpinner_.stop();
  }
}

// Turns a file-like title into a readable one. "videos/video_intro-ao-curso_1700000000000" loses
// its first 13 characters, then the 13 digits with their separator, which leaves "intro-ao-curso";
// the dashes become spaces and the result is "Intro Ao Curso".
std::string VideoPlayerItem::cleanTitle(const std::string& title) {
  // Only the text is lowered, so `prefix` must be given in lower case.
  auto startsWith = [](const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (g_ascii_tolower(text[i]) != prefix[i]) return false;
    }
    return true;
  };
  auto separatorAt = [](const std::string& text, size_t at) {
    return at < text.size() && (text[at] == ' ' || text[at] == '_');
  };
  std::string text = title;
  if (startsWith(text, "videos/video") && separatorAt(text, 12)) text.erase(0, 13);
  if (startsWith(text, "videos/")) text.erase(0, 7);
  if (startsWith(text, "video") && separatorAt(text, 5)) text.erase(0, 6);
  size_t digits = 0;
  while (digits < text.size() && g_ascii_isdigit(text[text.size() - 1 - digits])) ++digits;
  // Shorter numbers stay: "aula_2024" ends in 4 digits and keeps them. For a title of digits
  // alone, size - digits - 1 wraps to the largest size_t, separatorAt() answers false and nothing
  // is erased.
  if (digits >= 10 && separatorAt(text, text.size() - digits - 1)) text.erase(text.size() - digits - 1);
  std::replace(text.begin(), text.end(), '-', ' ');
  std::replace(text.begin(), text.end(), '_', ' ');
  std::string result;
  size_t at = 0;
  // The bound includes size(), so an empty text or a trailing space gives one last empty piece and
  // the loop then ends. Empty pieces add nothing, which folds runs of spaces into one.
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(at, end - at);
    at = end + 1;
    // The case functions of Glib::ustring need valid UTF-8, so a broken piece is appended as it
    // is.
    if (piece.empty() || !g_utf8_validate(piece.data(), piece.size(), nullptr)) {
      if (!piece.empty()) result += (result.empty() ? "" : " ") + piece;
      continue;
    }
    Glib::ustring word(piece);
    Glib::ustring head = word.substr(0, 1).uppercase();
    Glib::ustring rest = word.substr(1).lowercase();
    // The rest of the word was lowered too, so "AULA" becomes "Aula" and an acronym such as "NR"
    // becomes "Nr".
    result += (result.empty() ? "" : " ") + std::string(head + rest);
  }
  return result;
}

// ---- Start-up ---------------------------------------------------------------

void VideoPlayerItem::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Stack::on_hierarchy_changed(previousToplevel);
  // A page moved to another parent later must not open its video a second time.
  if (started_ || isDisposed_) return;
  Gtk::Widget* top = get_toplevel();
  // get_toplevel() returns the topmost ancestor even when that is no window, so being a real
  // toplevel is tested separately. start() looks up state scopes from the page's place in the tree
  // and would find none too early.
  if (!top || !top->get_is_toplevel()) return;
  start();
}

void VideoPlayerItem::start() {
  started_ = true;
  // Called for its side effect: the provider found now is remembered weakly, so later lookups,
  // such as the one registerHistory() makes from the destructor, need not search the widget tree.
  offlineProvider();
  poaPopup_ = PoaPopupHost::attach(
      *this, page_, [this] { return params_.isActive; }, [this] { return player_; });
  // Spawned in tasks_, so the destructor cancels an opening that is still under way.
  tasks_.spawn(initPlayer());
  // A page built ahead of its turn gets its intro from update() once it becomes active.
  if (params_.isActive) startIntroTimer();
}

namespace {

// A decryption for playback runs to its end even when the page closes
// first; the copy it wrote is then removed here, since the page is gone.
struct PlainCopyFlight {
  services::OfflineWaiters waiters;
  bool done = false;
  std::filesystem::path path;
  std::exception_ptr error;
};

// Takes what it needs by value and touches nothing of the page, which may be gone at any wait. An
// error is stored for initPlayer() to rethrow, since nobody awaits this detached task.
async::Task<void> runPlainCopyFlight(std::shared_ptr<services::OfflineVideoService> store, std::string videoId,
                                     std::shared_ptr<PlainCopyFlight> flight, async::LifetimeToken::Weak page) {
  try {
    async::Task<std::filesystem::path> decrypting = store->decryptVideoToTemp(videoId);
    flight->path = co_await decrypting;
  } catch (...) {
    flight->error = std::current_exception();
  }
  // Set before the wake-up: initPlayer() tests it again after each wait and would otherwise go
  // back to sleep.
  flight->done = true;
  // With the page alive, the copy passes to it and its destructor removes the file. With the page
  // gone, the copy is removed here, unless the decryption failed.
  if (page.alive()) {
    flight->waiters.wakeAll();
  } else if (!flight->error) {
    async::Task<void> cleaning = store->cleanTempVideo(videoId);
    co_await cleaning;
  }
}

}  // namespace

// Makes two attempts: the optimised address, or the decrypted copy when offline, and after an
// exception the original URL. An empty URL, a missing player or an offline video that was not
// downloaded ends with an error at once.
async::Task<void> VideoPlayerItem::initPlayer() {
  // A copy, because update() can replace params_.video while this coroutine waits.
  const VideoModel video = params_.video;
  if (params_.isActive) {
    if (PoaProvider* poa = poaProvider()) async::detach(poa->initializeVideoPoa(video));
  }
  if (video.url().empty()) {
    setError("URL do vídeo vazia.");
    co_return;
  }
  // The time to the first frame counts from here, so it includes a decryption as well as the
  // opening.
  loadStartedAt_ = clock_.now();
  firstFrameReported_ = false;
  rebufferCount_ = 0;
  rebufferMs_ = 0;
  bufferingStartedAt_.reset();
  if (!player_) {
    hasError_ = true;
    errorMessage_ = "Erro ao reproduzir vídeo: " + playerFailure_.value_or("no media player");
    refresh();
    co_return;
  }
  // Connected before the opening, so that events sent while the media loads are not lost.
  subscribe();

  // Carries the error text out of the handler: C++ does not allow co_await inside a catch block,
  // and the second attempt has to wait.
  std::string failure;
  try {
    std::string source;
    bool local = false;
    OfflineVideoProvider* offlineState = offlineProvider();
    // Without a provider the page counts as online and goes to the network.
    const bool isOffline = offlineState && offlineState->connectivity() == services::ConnectivityResult::None;
    if (isOffline && !offlineState->isDownloaded(video.id())) {
      log::info("📴 OFFLINE: Vídeo não baixado.");
      setError("Dispositivo offline. Este vídeo não foi baixado para visualização offline.");
      co_return;
    }
    if (isOffline) {
      log::info("📴 OFFLINE: Decodificando vídeo local criptografado...");
      std::shared_ptr<services::OfflineVideoService> store = sl().get<services::OfflineVideoService>();
      // Set before the wait: a page that closes once the copy exists removes it.
      tempFilePath_ = std::filesystem::path();
      auto flight = std::make_shared<PlainCopyFlight>();
      async::detach(runPlainCopyFlight(store, video.id(), flight, lifetime_.weak()));
      while (!flight->done) co_await flight->waiters.wait();
      // Lands in the handler below, so a failed decryption also leads to the attempt with the
      // original URL.
      if (flight->error) std::rethrow_exception(flight->error);
      std::filesystem::path path = flight->path;
      tempFilePath_ = path;
      source = path.string();
      local = true;
    } else {
      source = sl().get<services::ApiService>()->getOptimizedVideoUrl(video.url());
    }
    async::Task<void> opening = openOrResume(source, local);
    co_await opening;
    if (isDisposed_) co_return;
    const bool training = params_.config.enableTrainingProgress();
    // The video loops unless a quiz is still due. Without training progress it repeats; with it, a
    // video whose quiz is not passed plays once and stops at its end. One of the two quiz sources
    // saying yes is enough to stop the loop.
    const bool repeat = !training || (!quiz_->hasQuiz() && !params_.video.hasQuiz()) || quiz_->passed();
    async::Task<void> mode = player_->setPlaylistMode(repeat ? media::MediaPlayer::PlaylistMode::Repeat
                                                             : media::MediaPlayer::PlaylistMode::None);
    co_await mode;
    markInitialized();
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (isDisposed_) co_return;
  log::error("❌ Erro ao inicializar player principal: " + failure + ". Tentando URL original...");
  try {
    async::Task<void> retrying = openOrResume(video.url(), false);
    co_await retrying;
    markInitialized();
  } catch (const std::exception& e) {
    if (!isDisposed_) {
      hasError_ = true;
      errorMessage_ = std::string("Erro ao reproduzir vídeo: ") + e.what();
      refresh();
    }
  }
}

async::Task<void> VideoPlayerItem::openOrResume(std::string source, bool localFile) {
  // A reference of its own keeps the player alive across the waits below, whatever happens to
  // player_.
  std::shared_ptr<media::MediaPlayer> player = player_;
  // During the intro the media is opened without playing; onFadeDone() starts it.
  const bool play = params_.isActive && !showIntro_ && !params_.video.isLocked();
  const std::vector<std::string> playlist = player->playlist();
  // A player that was preloaded with this very source is not opened again, only started if it
  // should play.
  if (playlist.empty() || playlist.front() != source) {
    async::Task<void> opening = localFile ? player->openLocalFile(source, play) : player->open(source, play);
    co_await opening;
  } else if (play && !player->playing()) {
    async::Task<void> playing = player->play();
    co_await playing;
  }
  // Tested again after the wait: update() may have locked the video meanwhile, or the preloaded
  // player may have been running already.
  if (params_.video.isLocked()) {
    async::Task<void> pausing = player->pause();
    co_await pausing;
    if (audio_) audio_->pause();
  }
  Ms start{0};
  if (sl().isRegistered<services::VideoPreloadService>()) {
    start = sl().get<services::VideoPreloadService>()->getSavedPosition(params_.video.id());
  }
  // An explicit start wins over the saved position. With 42 s saved and startAtSeconds at 90 the
  // seek goes to 90 s; with startAtSeconds at 0 it goes to 42 s.
  if (params_.startAtSeconds && *params_.startAtSeconds > 0) start = std::chrono::seconds(*params_.startAtSeconds);
  if (start > Ms(0)) {
    async::Task<void> seeking = player->seek(start);
    co_await seeking;
  }
}

void VideoPlayerItem::markInitialized() {
  if (isDisposed_) return;
  isInitialized_ = true;
  hasError_ = false;
  refresh();
}

// Without a message, refresh() falls back to its line with the video's title.
void VideoPlayerItem::setError(std::optional<std::string> message) {
  if (isDisposed_) return;
  hasError_ = true;
  errorMessage_ = std::move(message);
  refresh();
}

// The player is shared and may outlive the page, so the connections are kept in subscriptions_ for
// the destructor to cut.
void VideoPlayerItem::subscribe() {
  media::MediaPlayer& player = *player_;
  subscriptions_.push_back(player.signalBuffering().connect([this](bool b) { onBuffering(b); }));
  subscriptions_.push_back(player.signalError().connect([this](const std::string& text) { onError(text); }));
  subscriptions_.push_back(player.signalPlaying().connect([this](bool p) { onPlaying(p); }));
  subscriptions_.push_back(player.signalPosition().connect([this](Ms position) { onPosition(position); }));
  subscriptions_.push_back(player.signalDuration().connect([this](Ms duration) { onDuration(duration); }));
  subscriptions_.push_back(player.signalCompleted().connect([this](bool c) { onCompleted(c); }));
}

// ---- Intro ------------------------------------------------------------------

void VideoPlayerItem::startIntroTimer() {
  // showIntro_ turns false when the fade ends, so a finished intro does not come back. A timer
  // already running is left alone instead of being started over.
  if (!showIntro_ || introTimer_.active()) return;
  log::info("🎬 Iniciando Intro de 5s para o vídeo: " + params_.video.title());
  introTimer_ = async::Timer::once(clock_, kIntroDuration, [this] { onIntroElapsed(); });
}

void VideoPlayerItem::cancelIntro() {
  introTimer_.cancel();
  fadeTimer_.cancel();
  fadeFrames_.cancel();
}

void VideoPlayerItem::onIntroElapsed() {
  if (isDisposed_) return;
  log::info("🎬 Fim dos 5s, iniciando fade-out...");
  fadeStartedAt_ = clock_.now();
  // The opacity falls in a straight line, to 0.5 at half of kIntroFade; the clamp covers a tick
  // that comes late. It goes straight to the cover to spare a full refresh() per frame, and
  // introOpacity_ lets a refresh() in between draw the same value.
  fadeFrames_ = async::Timer::periodic(clock_, Ms(16), [this] {
    const double elapsed = double(millisSince(fadeStartedAt_, clock_.now()));
    introOpacity_ = std::clamp(1.0 - elapsed / double(kIntroFade.count()), 0.0, 1.0);
    introCover_.set_opacity(introOpacity_);
  });
  // A timer of its own ends the fade, so the end does not depend on a frame reaching exactly 0.
  fadeTimer_ = async::Timer::once(clock_, kIntroFade, [this] { onFadeDone(); });
}

void VideoPlayerItem::onFadeDone() {
  if (isDisposed_) return;
  // The frame timer is periodic and would go on ticking if it were not stopped here.
  fadeFrames_.cancel();
  introOpacity_ = 0;
  log::info("🎬 Intro concluída. Iniciando vídeo.");
  showIntro_ = false;
  refresh();
  if (params_.isActive && !params_.video.isLocked()) play();
}

// ---- Feed updates and the application's lifecycle ---------------------------

void VideoPlayerItem::update(VideoModel video, bool isActive) {
  if (isDisposed_) return;
  // Taken before the new video is moved in, because the comparisons below need the old values.
  const VideoModel previous = params_.video;
  const bool wasActive = params_.isActive;
  params_.video = std::move(video);
  params_.isActive = isActive;
  const VideoModel& current = params_.video;

  // Only a change of isActive starts or stops anything. A repeated call with the same value just
  // brings in new video data.
  if (isActive && !wasActive) {
    if (PoaProvider* poa = poaProvider()) {
      async::detach(poa->initializeVideoPoa(current));
      // onDuration() makes checkpoints only on an active page. A duration that arrived earlier is
      // made up for here, converted to seconds: 90500 ms becomes 90.5.
      if (current.requiresPoa() && mediaDuration_ > Ms(0)) {
        async::detach(poa->generateCheckpoints(double(mediaDuration_.count()) / 1000.0));
      }
    }
    if (started_) startIntroTimer();
    // While the intro still shows, onFadeDone() starts the playback instead.
    if (!showIntro_ && !current.isLocked()) play();
  } else if (!isActive && wasActive) {
    pause();
    // A later activation shows the full intro again.
    introTimer_.cancel();
    savePosition();
  }
  if (current.isLocked()) {
    pause();
    if (audio_) audio_->pause();
  }
  // Counters are taken over only when the feed's own value changed. If the feed said 10 likes and
  // a reply raised likes_ to 11, another update still saying 10 leaves the 11 in place.
  if (current.commentsCount() != previous.commentsCount()) commentsCount_ = current.commentsCount();
  if (current.likes() != previous.likes()) likes_ = current.likes();
  if (current.isLiked() != previous.isLiked()) isLiked_ = current.isLiked();
  if (current != previous) {
    overlay_->setVideo(params_.config, current);
    social_->update(current);
  }
  refresh();
  if (poaPopup_) poaPopup_->refresh();
}

void VideoPlayerItem::onLifecycle(ui::AppLifecycle::State state) {
  // Other states are ignored, so coming back to the foreground does not resume playback from here.
  if (isDisposed_ || state != ui::AppLifecycle::State::Paused) return;
  log::info("📱 App lifecycle paused/inactive/hidden. Pausing video.");
  pause();
}

// ---- Player events ----------------------------------------------------------

void VideoPlayerItem::onBuffering(bool buffering) {
  if (isDisposed_) return;
  // Each stall adds one to the count, and its length is added once it ends: begun at 1000 ms and
  // over at 1400 ms, it adds 400. An end without a beginning is ignored.
  if (buffering) {
    ++rebufferCount_;
    bufferingStartedAt_ = clock_.now();
  } else if (bufferingStartedAt_) {
    rebufferMs_ += millisSince(*bufferingStartedAt_, clock_.now());
    bufferingStartedAt_.reset();
  }
}

void VideoPlayerItem::onError(const std::string& text) {
  if (isDisposed_) return;
  log::error("❌ Erro no player [" + params_.video.id() + "]: " + text);
  // Not final: onPlaying(true) or a position above zero clears the error again.
  hasError_ = true;
  refresh();
  // The -1 stands where onPlaying() passes the time to the first frame.
  TelemetryService::instance().recordPlayerQoE(rebufferCount_, rebufferMs_, -1, params_.video.id(), text);
}

void VideoPlayerItem::onPlaying(bool playing) {
  if (isDisposed_) return;
  if (playing) {
    // Playback of a locked video is stopped here whoever started it, before it counts as a first
    // frame or as watched time.
    if (params_.video.isLocked()) {
      pause();
      if (audio_) audio_->pause();
      return;
    }
    // Reported once per initPlayer() run: the time from loadStartedAt_ to the first playing event,
    // with the stalls up to then.
    if (!firstFrameReported_ && loadStartedAt_) {
      firstFrameReported_ = true;
      TelemetryService::instance().recordPlayerQoE(rebufferCount_, rebufferMs_,
                                                   millisSince(*loadStartedAt_, clock_.now()), params_.video.id());
    }
    // Opens a watch span. onPosition() moves its time into watchedMs_ and begins a new one, and
    // accrueSpan() closes it.
    playStartedAt_ = clock_.now();
    if (audio_) audio_->onPlaying(true);
    if (hasError_) {
      hasError_ = false;
      errorMessage_.reset();
      refresh();
    }
    return;
  }
  if (audio_) audio_->onPlaying(false);
  accrueSpan();
}

void VideoPlayerItem::onPosition(Ms position) {
  if (isDisposed_) return;
  // A position above zero shows that the media is running, so an earlier error no longer holds.
  if (hasError_ && position > Ms(0)) {
    hasError_ = false;
    errorMessage_.reset();
  }
  if (params_.isActive && params_.video.requiresPoa()) {
    if (PoaProvider* poa = poaProvider()) poa->checkPosition(player_, double(position.count()) / 1000.0);
  }
  subtitles_->updatePosition(position);
  if (audio_) audio_->onPosition(position);
  currentPosition_ = position;
  // Keeps the furthest point reached; seeking back does not lower it, and registerHistory() uses
  // it for the completion rate.
  maxPosition_ = std::max(maxPosition_, position);
  refresh();
  // Moves the time since the last event into watchedMs_ and starts the span again from the same
  // instant, so no time is lost or counted twice between the two.
  if (playStartedAt_) {
    const auto now = clock_.now();
    watchedMs_ += millisSince(*playStartedAt_, now);
    playStartedAt_ = now;
  }
  // Last, because a record sent from here reads the position and the watched time set above.
  applyPositionRules();
}

// Applies the thresholds to the share played. In a video of 200 s, certification is asked for from
// 160 s, a used-up quiz is recorded from 170 s, and the quiz or the completion follows from 196 s.
// An unknown duration gives a share of 0 and triggers nothing.
void VideoPlayerItem::applyPositionRules() {
  const double d = double(player_->duration().count());
  const double r = d > 0 ? double(currentPosition_.count()) / d : 0;
  if (params_.isActive && params_.video.requiresPoa() && d > 0 && r >= 0.8) {
    if (PoaProvider* poa = poaProvider()) async::detach(poa->verifyCompletionAndCertify());
  }
  if (!params_.config.enableTrainingProgress() || historyRegistered_ || quiz_->showing() || d <= 0) return;
  // With the attempts used up, the video is recorded as watched in full but without a pass. The
  // attempts are reset after that record's reply, or at once when it is skipped or refused.
  if (r >= 0.85 && quiz_->attempts() >= QuizGate::kAttemptLimit) {
    registerHistory(1.0, false, [this] { quiz_->resetAttempts(); });
  }
  if (r >= 0.98) {
    // Position events can go on past 98%; once the gate is showing, the early return above keeps
    // it from being triggered again.
    if (quiz_->hasQuiz() && !quiz_->passed()) {
      pause();
      quiz_->trigger();
    } else if (!isRegistering()) {
      registerHistory(1.0, false);
    }
  }
}

void VideoPlayerItem::onDuration(Ms duration) {
  if (isDisposed_) return;
  mediaDuration_ = duration;
  refresh();
  // An inactive page skips this; update() catches up when the page becomes active.
  if (params_.isActive && params_.video.requiresPoa()) {
    if (PoaProvider* poa = poaProvider()) async::detach(poa->generateCheckpoints(double(duration.count()) / 1000.0));
  }
}

void VideoPlayerItem::onCompleted(bool completed) {
  if (isDisposed_ || !completed) return;
  if (sl().isRegistered<services::VideoPreloadService>()) {
    // Completed forgets the saved position: next time starts from the top.
    sl().get<services::VideoPreloadService>()->savePosition(params_.video.id(), Ms(0), true);
  }
  if (params_.isActive && params_.video.requiresPoa()) {
    if (PoaProvider* poa = poaProvider()) async::detach(poa->verifyCompletionAndCertify());
  }
  // Catches videos whose last position event came below 98%, such as a 10 s clip last reported at
  // 9.7 s. If applyPositionRules() has already acted, the open quiz, historyRegistered_ or the
  // running request prevents a second round.
  if (!params_.config.enableTrainingProgress() || quiz_->showing()) return;
  if (quiz_->hasQuiz() && !quiz_->passed()) {
    quiz_->trigger();
  } else if (!historyRegistered_) {
    registerHistory(1.0, false);
  }
}

// ---- Playback helpers -------------------------------------------------------

void VideoPlayerItem::play() {
  // The lock is not tested here; onPlaying() pauses a locked video that starts anyway.
  if (player_) async::detach(player_->play());
}

void VideoPlayerItem::pause() {
  if (player_) async::detach(player_->pause());
}

void VideoPlayerItem::seekToStartAndPlay() {
  if (!player_) return;
  // The lambda captures nothing and takes the player as a parameter: parameters live in the
  // coroutine's frame, while captures would die with the lambda object at the end of this
  // function. The seek is awaited first so that play starts from the top.
  auto restart = [](std::shared_ptr<media::MediaPlayer> player) -> async::Task<void> {
    async::Task<void> seeking = player->seek(Ms(0));
    co_await seeking;
    async::Task<void> playing = player->play();
    co_await playing;
  };
  async::detach(restart(player_));
}

// Clears the start as well, so a second call adds nothing.
void VideoPlayerItem::accrueSpan() {
  if (!playStartedAt_) return;
  watchedMs_ += millisSince(*playStartedAt_, clock_.now());
  playStartedAt_.reset();
}

// A passed quiz counts as completed wherever the playback stands. Otherwise the position must
// reach a known duration: 0 of 0 is not complete.
bool VideoPlayerItem::completedForPreload() const {
  return quiz_->passed() || (mediaDuration_ > Ms(0) && currentPosition_ >= mediaDuration_);
}

void VideoPlayerItem::savePosition() {
  if (!sl().isRegistered<services::VideoPreloadService>()) return;
  sl().get<services::VideoPreloadService>()->savePosition(params_.video.id(), currentPosition_, completedForPreload());
}

bool VideoPlayerItem::offline() {
  // Without a provider the answer is false, which counts as online.
  OfflineVideoProvider* state = offlineProvider();
  return state && state->connectivity() == services::ConnectivityResult::None;
}

// ---- Subtitles and alternative audio -----------------------------------------

void VideoPlayerItem::onMediaTracksChanged() {
  if (isDisposed_) return;
  refresh();
  // An open settings dialog rebuilds itself on this signal.
  mediaTracksChanged_.emit();
}

void VideoPlayerItem::showMediaSettingsDialog() {
  if (isDisposed_ || (mediaDialog_ && mediaDialog_->isOpen())) return;
  // The functions read the modes when they are called, so a rebuilt dialog shows the current
  // choice and not the one it was opened with.
  MediaSettingsDialog::Page page;
  page.subtitleMode = [this] { return subtitles_->mode(); };
  page.audioMode = [this] { return audio_ ? audio_->mode() : std::nullopt; };
  page.chooseSubtitles = [this](MediaSettingsDialog::Mode mode) { subtitles_->choose(params_.video, std::move(mode)); };
  page.chooseAudio = [this](MediaSettingsDialog::Mode mode) {
    // Without a player there is no second audio, and the choice is ignored.
    if (audio_) audio_->choose(params_.video, std::move(mode));
  };
  ui::DialogBuilder<bool> builder = [this, page](ui::DialogHandle<bool> handle) {
    // Kept so that the destructor can dismiss the dialog and a second one is not opened over it.
    mediaDialog_ = handle;
    // A widget is sigc-trackable, so the connection below ends with the dialog, and dialogs opened
    // later do not pile up handlers.
    auto dialog = std::make_unique<MediaSettingsDialog>(std::move(handle), params_.video, page);
    // The page closes the dialog when it goes, so `page` never outlives it.
    mediaTracksChanged_.connect(sigc::mem_fun(*dialog, &MediaSettingsDialog::rebuild));
    return std::unique_ptr<Gtk::Widget>(std::move(dialog));
  };
  async::detach(ui::showDialog<bool>(*this, std::move(builder), true));
}

// Null means that no provider is in scope or that the lookup failed; callers then skip the
// attention checks.
PoaProvider* VideoPlayerItem::poaProvider() {
  try {
    return ui::StateScope::maybeRead<PoaProvider>(*this);
  } catch (const std::exception&) {
    return nullptr;
  }
}

AttentionPopupWidget* VideoPlayerItem::attentionPopup() { return poaPopup_ ? poaPopup_->popup() : nullptr; }

// True while the quiz or an attention popup is open on this page.
bool VideoPlayerItem::holdsFeed() { return !isDisposed_ && (quiz_->showing() || attentionPopup() != nullptr); }

OfflineVideoProvider* VideoPlayerItem::offlineProvider() {
  // Held weakly, so the page does not prolong the provider's life. Callers use the returned
  // pointer at once and do not keep it.
  if (auto kept = offlineState_.lock()) return kept.get();
  try {
    ui::StateScope* scope = ui::StateScope::of(*this);
    if (!scope || !scope->isRegistered<OfflineVideoProvider>()) return nullptr;
    std::shared_ptr<OfflineVideoProvider> found = scope->getShared<OfflineVideoProvider>();
    offlineState_ = found;
    return found.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void VideoPlayerItem::closeCurrentScreen() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  // The bottom page of the navigator cannot be popped, and the button then does nothing.
  if (navigator && navigator->canPop()) navigator->pop();
}

// ---- Watch history ----------------------------------------------------------

bool VideoPlayerItem::isRegistering() const { return history_->running(); }

// Works out how much was watched and hands a record to history_. `after` runs when the record is
// skipped for a missing user or too little watching, when it is refused, or after its reply; it
// does not run for a call dropped as a duplicate.
void VideoPlayerItem::registerHistory(std::optional<double> forcedRate, bool quizPassed, std::function<void()> after) {
  auto finish = [&] {
    if (after && !isDisposed_) after();
  };
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  if (!auth->currentUser() || !auth->currentUser()->token()) {
    log::info("ℹ️ History registration skipped: User not authenticated.");
    finish();
    return;
  }
  // A quiz pass still goes out after a complete record, because that record may not have carried
  // the pass.
  if (historyRegistered_ && !quizPassed) return;
  // A quiz pass waits for the running record; anything else is dropped.
  if (history_->running() && !quizPassed) return;

  std::int64_t watched = watchedMs_;
  // Adds the running span without closing it, so playback goes on counting.
  if (playStartedAt_) watched += millisSince(*playStartedAt_, clock_.now());
  const double seconds = double(watched) / 1000.0;
  double duration = double(mediaDuration_.count());
  if (duration <= 0 && player_) duration = double(player_->duration().count());
  double rate = 0;
  if (forcedRate) {
    rate = *forcedRate;
  } else if (duration > 0) {
    // Takes the larger of time watched and furthest point reached. In a video of 100 s, jumping to
    // 50 s and watching up to 60 s gives 0.10 and 0.60, so the rate is 0.60.
    rate = std::max(double(watched) / duration, double(maxPosition_.count()) / duration);
  }
  // Written as a negation so that NaN also becomes 0. The cap below turns 150 s watched of a 100 s
  // video from 1.5 into 1.
  if (!(rate >= 0)) rate = 0;
  rate = std::min(rate, 1.0);

  const std::string& id = params_.video.id();
  log::info("📡 Enviando histórico: Video=" + id + ", Duration=" + oneDecimal(seconds) +
            "s, Rate=" + oneDecimal(rate * 100) + "%, QuizPassed=" + (quizPassed ? "true" : "false"));
  // Both values must be small. One second of a 100 s video (0.01) is dropped, while one second of
  // a 10 s video (0.10) is sent; a quiz pass is always let through.
  if (seconds < 2.0 && rate < 0.05 && !quizPassed) {
    log::info("⏭️ Histórico ignorado: tempo insuficiente (" + oneDecimal(seconds) + " s)");
    finish();
    return;
  }

  // Holds copies of the values, since the reply may come after the page or the signed-in user has
  // changed.
  HistoryRegistration::Record record;
  record.videoId = id;
  record.viewerId = auth->currentUser()->id();
  record.companyId = auth->companyId();
  record.tags = params_.video.tags();
  record.watchSeconds = seconds;
  record.completionRate = rate;
  record.quizPassed = quizPassed;
  record.offline = offline();
  const bool b2b = params_.config.businessModel() == AppBusinessModel::b2b;
  // Wrapped in the lifetime token because the request can outlast the page; the destructor itself
  // sends one.
  HistoryRegistration::PageDone pageDone = lifetime_.wrap(
      [this, b2b, after](const HistoryRegistration::Record& done, const HistoryRegistration::Outcome& outcome) {
        if (isDisposed_) return;
        // A partial record leaves the flag open, so a complete one can still follow.
        if (outcome.counts() && done.complete()) historyRegistered_ = true;
        if (outcome.reply) {
          if (b2b && done.complete()) {
            // Captures nothing, for the same reason as in seekToStartAndPlay(): the shared
            // pointers travel as parameters and keep both providers alive over the waits.
            auto refresh = [](std::shared_ptr<ProfileProvider> profile,
                              std::shared_ptr<TrackProvider> tracks) -> async::Task<void> {
              if (profile) {
                async::Task<void> loading = profile->loadProfile(std::nullopt, true);
                co_await loading;
              }
              // A failed track fetch is ignored; the profile loaded before it stays.
              try {
                if (tracks) {
                  async::Task<void> fetching = tracks->fetchMyTracks();
                  co_await fetching;
                }
              } catch (const std::exception&) {
              }
            };
            ui::StateScope* scope = ui::StateScope::of(*this);
            std::shared_ptr<ProfileProvider> profile =
                scope && scope->isRegistered<ProfileProvider>() ? scope->getShared<ProfileProvider>() : nullptr;
            std::shared_ptr<TrackProvider> tracks =
                scope && scope->isRegistered<TrackProvider>() ? scope->getShared<TrackProvider>() : nullptr;
            tasks_.spawn(refresh(std::move(profile), std::move(tracks)));
          }
          // A missing key gives JSON null, which is not equal to true, so the dialog stays closed.
          if (outcome.reply->value("newCertificate", nlohmann::json()) == true) showAchievementDialog();
        }
        refresh();
        if (after) after();
      });
  // The callback holds its own copy of `after`, so finish() can still call the original when the
  // record is refused.
  if (!history_->start(std::move(record), std::move(pageDone))) finish();
}

void VideoPlayerItem::showAchievementDialog() {
  if (isDisposed_) return;
  // Page, token and config come in as parameters, not captures, because the coroutine outlives
  // this lambda object.
  auto run = [](VideoPlayerItem* self, async::LifetimeToken::Weak alive, AppConfig config) -> async::Task<void> {
    ui::DialogBuilder<bool> builder = [self](ui::DialogHandle<bool> handle) {
      self->achievementDialog_ = handle;
      return std::unique_ptr<Gtk::Widget>(new AchievementDialog(std::move(handle)));
    };
    async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*self, std::move(builder), true);
    std::optional<bool> chosen = co_await dialog;
    // An answer of either value opens the profile, while closing without one does not. The token
    // is tested before `self` is used again, since the page may have gone while the dialog was
    // open.
    if (!chosen || !alive.alive()) co_return;
    std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
    std::optional<std::string> userId;
    if (auth->currentUser()) userId = auth->currentUser()->id();
    if (ui::Navigator* navigator = ui::Navigator::of(*self)) {
      navigator->push(std::make_unique<ProfileScreen>(std::move(config), std::move(userId)));
    }
  };
  tasks_.spawn(run(this, lifetime_.weak(), params_.config));
}

}  // namespace quorlen::app
