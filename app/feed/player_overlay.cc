/*
 * Connects a player page's controls to the current video and to the app's services. setVideo()
 * stores the config and the video and derives from them which controls show; the tap handlers
 * later read that stored copy. The download control also needs an offline provider found through
 * the page, so it is refreshed by setVideo(), by the provider's listener and when the page enters
 * a window.
 */
#include "app/feed/player_overlay.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/account/profile_screen.h"
#include "app/core/app_settings.h"
#include "app/core/controls/glass_panel.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/media_settings_dialog.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/overlay_message_dialog.h"
#include "platform/http/url.h"
#include "platform/log/log.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

void styleOverlayWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool overlayHasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

PlayerOverlay::PlayerOverlay(Gtk::Widget& page, async::Clock& clock)
    : page_(page), shop_([this] { openProductOffer(); }), side_(clock) {
  shop_.set_margin_start(15);
  shop_.set_margin_bottom(230);
  shop_.get_accessible()->set_description("Ver a oferta do produto deste vídeo");
  // setVideo() decides whether the pill and the progress bar show; no_show_all keeps a show_all()
  // on the page from overriding that.
  shop_.set_no_show_all(true);

  progress_.set_no_show_all(true);

  side_.signalShare().connect([this] { copyShareLink(); });
  side_.signalDownload().connect([this] { onDownloadTapped(); });
  side_.signalCreatorTapped().connect([this] { openCreatorProfile(); });

  // The page may not be in a window yet, so the search for the offline provider is repeated at
  // hierarchy changes until it succeeds.
  hierarchy_ = page_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchOfflineState(); });
}

PlayerOverlay::~PlayerOverlay() {
  hierarchy_.disconnect();
  // Cancelled before the dialog is dismissed, so the removal task is no longer waiting for an
  // answer when its dialog closes. The dialog is reached through the handle that the task's
  // builder left in removeDialog_.
  tasks_.cancelAll();
  if (removeDialog_ && removeDialog_->isOpen()) removeDialog_->dismiss();
}

void PlayerOverlay::addLayersTo(Gtk::Overlay& page) {
  page.add_overlay(progress_);
  // Over the video: light text in either scheme.
  left_.get_style_context()->add_class("on-dark");
  side_.get_style_context()->add_class("on-dark");
  page.add_overlay(left_);
  page.add_overlay(shop_);
  page.add_overlay(side_);
}

void PlayerOverlay::setVideo(const AppConfig& config, const VideoModel& video) {
  config_ = config;
  video_ = video;
  const bool b2b = config.businessModel() == AppBusinessModel::b2b;

  // duration_ keeps the last value given to setProgress(), so the bar stays hidden until a length
  // above 0 is known; setProgress() repeats this test when the length changes.
  progress_.set_visible(config.enableTrainingProgress() && duration_.count() > 0);
  left_.setVideo(video);
  shop_.set_visible(config.enableShoppableLink() && (overlayHasText(video.shoppableLink()) || video.dynamicProduct()));

  std::optional<std::string> userId;
  if (sl().isRegistered<services::AuthService>()) {
    const auto& user = sl().get<services::AuthService>()->currentUser();
    if (user) userId = user->id();
  }
  const bool hasCreator = overlayHasText(video.creatorId());
  side_.setCreator(video.creatorName(), hasCreator);
  // Users are not offered to follow themselves. With nobody signed in userId is empty and differs
  // from the creator's id, so the button shows.
  side_.setFollowShown(hasCreator && video.creatorId() != userId);
  side_.setComments(video.commentsCount(), video.allowComments());
  side_.setMediaShown(MediaSettingsDialog::offeredFor(config, video));
  side_.setGiftsShown(config.enableGifts());
  side_.setShareShown(!b2b);
  showDownloadState();
}

void PlayerOverlay::setProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  if (duration != duration_) {
    duration_ = duration;
    progress_.set_visible(config_.enableTrainingProgress() && duration_.count() > 0);
  }
  progress_.setProgress(position, duration);
}

void PlayerOverlay::setCounters(std::int64_t likes, bool liked, std::int64_t comments) {
  side_.setLikes(likes, liked);
  side_.setComments(comments, video_.allowComments());
}

// ---- Share --------------------------------------------------------------------

std::string PlayerOverlay::shareLink(const std::string& videoId) {
  return AppSettings::current().shareBaseUrl + "/video/" + http::Url::encodeSegment(videoId);
}

void PlayerOverlay::copyShareLink() {
  sl().get<services::ClipboardService>()->setText(shareLink(video_.id()));
  if (!ui::WidgetLifetime::pageShown(page_)) return;
  ui::SnackBar bar;
  bar.text = "Link copiado! Cole para compartilhar o vídeo.";
  bar.background = ui::colors::transparent;
  // The builder holds its own copy of the text, because `bar` is moved into show() below.
  bar.content = [text = bar.text] {
    auto panel = std::make_unique<GlassPanel>(0.2, 15, ui::colors::blueAccent);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->set_border_width(12);
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name("insert-link-symbolic", Gtk::ICON_SIZE_BUTTON);
    styleOverlayWidget(*icon, "color: white;");
    auto* label = Gtk::manage(new Gtk::Label(text));
    styleOverlayWidget(*label, "color: white;");
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_SHRINK);
    panel->add(*row);
    panel->show_all();
    return std::unique_ptr<Gtk::Widget>(std::move(panel));
  };
  ui::SnackBar::show(page_, std::move(bar));
}

// ---- Shop -----------------------------------------------------------------------

void PlayerOverlay::openProductOffer() {
  OfflineVideoProvider* offline = offlineProvider();
  // Without a provider the connectivity is unknown and the offer goes ahead.
  if (offline && offline->connectivity() == services::ConnectivityResult::None) {
    ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) {
      return std::unique_ptr<Gtk::Widget>(new OverlayMessageDialog(
          std::move(handle), "Recurso Indisponível",
          "Este recurso requer conexão de dados ativa para acessar o catálogo.", {{"Entendi", true}}));
    };
    async::detach(ui::showDialog<bool>(page_, std::move(builder)));
    return;
  }
  std::string name = video_.title();
  std::optional<std::string> productId;
  if (const auto& product = video_.dynamicProduct(); product && product->is_object()) {
    if (auto it = product->find("name"); it != product->end() && it->is_string()) name = it->get<std::string>();
    if (auto it = product->find("id"); it != product->end() && !it->is_null()) {
      // A string id is taken as it is, because dump() would put quotes around it; the number 42
      // becomes "42". A missing or null id leaves productId empty, and the name falls back to the
      // video's title.
      productId = it->is_string() ? it->get<std::string>() : it->dump();
    }
  }
  openProduct_.emit(std::move(name), std::move(productId));
}

// ---- Download -------------------------------------------------------------------

namespace {

OfflineVideoProvider* lookupOfflineState(Gtk::Widget& page) {
  try {
    return ui::StateScope::maybeRead<OfflineVideoProvider>(page);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

OfflineVideoProvider* PlayerOverlay::offlineProvider() { return lookupOfflineState(page_); }

void PlayerOverlay::watchOfflineState() {
  Gtk::Widget* top = page_.get_toplevel();
  // get_toplevel() returns the topmost ancestor even outside a window, hence the second test. Once
  // connected, later hierarchy changes stop here, which keeps it to one listener.
  if (!top || !top->get_is_toplevel() || offlineChanges_.connected()) return;
  if (OfflineVideoProvider* offline = offlineProvider()) {
    offlineChanges_ = offline->addListener([this] { showDownloadState(); });
    hasOfflineState_ = true;
  }
  showDownloadState();
}

void PlayerOverlay::showDownloadState() {
  // hasOfflineState_ is false until watchOfflineState() has found a provider, so a setVideo()
  // before that leaves the control hidden.
  OfflineVideoProvider* offline = hasOfflineState_ ? offlineProvider() : nullptr;
  const bool shown = config_.businessModel() == AppBusinessModel::b2b && offline;
  side_.setDownloadShown(shown);
  if (!shown) return;
  side_.setDownload(offline->getProgress(video_.id()), offline->isDownloaded(video_.id()));
}

void PlayerOverlay::onDownloadTapped() {
  OfflineVideoProvider* offline = offlineProvider();
  if (!offline) return;
  if (!offline->isDownloaded(video_.id())) {
    // Detached instead of spawned in tasks_, so the destructor's cancelAll() does not reach a
    // running download.
    async::detach(offline->downloadVideo(video_.id(), video_.url(), video_.toJson()));
    return;
  }
  // Captures nothing on purpose: this lambda object is gone once onDownloadTapped() returns, while
  // the coroutine is still suspended. Parameters are kept in the coroutine's own frame and stay
  // valid.
  auto run = [](PlayerOverlay* self, async::LifetimeToken::Weak alive, std::string id) -> async::Task<void> {
    ui::DialogBuilder<bool> builder = [self](ui::DialogHandle<bool> handle) {
      self->removeDialog_ = handle;
      return std::unique_ptr<Gtk::Widget>(new OverlayMessageDialog(std::move(handle), "Remover Download",
                                                                   "Deseja excluir este vídeo do seu cache local?",
                                                                   {{"Cancelar", false}, {"Excluir", true, true}}));
    };
    async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(self->page_, std::move(builder));
    std::optional<bool> remove = co_await dialog;
    // An empty answer or "Cancelar" keeps the download. `alive` is tested before `self` is used
    // again, since the overlay may have been destroyed while the dialog was open.
    if (!remove || !*remove || !alive.alive()) co_return;
    if (OfflineVideoProvider* offline = self->offlineProvider()) async::detach(offline->deleteDownload(id));
  };
  // The id is fixed at the tap, so a setVideo() while the dialog is open does not change which
  // download gets deleted.
  tasks_.spawn(run(this, lifetime_.weak(), video_.id()));
}

// ---- Creator --------------------------------------------------------------------

void PlayerOverlay::openCreatorProfile() {
  if (!overlayHasText(video_.creatorId())) return;
  if (ui::Navigator* navigator = ui::Navigator::of(page_)) {
    navigator->push(std::make_unique<ProfileScreen>(config_, video_.creatorId()));
  }
}

}  // namespace quorlen::app
