/*
 * Runs one page through three stacked views: loading, error and player. The constructor builds the
 * widgets and starts load(), a coroutine that signs in when there is a launch token, fetches the
 * video and ends in showPlayer() or fail(). Each start takes a new run number, and a load whose
 * number is out of date stops at its next check. The player item and the chat panel are made on
 * the first success and from then on only moved between the wide and the narrow containers. A
 * change of width is noticed during allocation but carried out later, from an idle callback.
 */
#include "app/learning/lti_player_screen.h"

#include <exception>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_tutor_accent.h"
#include "app/learning/lti_chat_panel.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr const char* kLtiSignInFailed = "Falha na autenticação LTI SSO. O token é inválido ou expirou.";
constexpr const char* kLtiVideoMissing = "O vídeo solicitado não foi encontrado ou você não tem acesso.";
// Ends in a space because load() appends the exception's own message.
constexpr const char* kLtiUnexpected = "Erro inesperado ao carregar o player LTI: ";

// Reads the configuration as it is at the call; without a registered AuthService the page still
// builds, on the default one.
AppConfig ltiCurrentConfig() {
  if (!sl().isRegistered<services::AuthService>()) return AppConfig::defaultConfig();
  return sl().get<services::AuthService>()->configNotifier().value();
}

// A notebook does not count tab labels among its ordinary children, so the page's show_all() does
// not reach the icon and the text; they are shown here.
Gtk::Widget* ltiTabLabel(const char* icon, const char* text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  box->pack_start(*image, Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

// Does nothing for a widget without a parent, so the first placement and later moves can share the
// same code.
void ltiDetachFrom(Gtk::Widget& widget) {
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
}

}  // namespace

LtiPlayerScreen::LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken)
    : LtiPlayerScreen(std::move(videoId), std::move(ltiToken), Environment{}) {}

LtiPlayerScreen::LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken, Environment environment)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      videoId_(std::move(videoId)),
      ltiToken_(std::move(ltiToken)),
      environment_(environment),
      loading_(Gtk::ORIENTATION_VERTICAL, 16),
      errorView_(Gtk::ORIENTATION_VERTICAL, 16),
      playerView_(Gtk::ORIENTATION_VERTICAL),
      header_(Gtk::ORIENTATION_HORIZONTAL, 10),
      wideLeft_(Gtk::ORIENTATION_VERTICAL),
      wideRight_(Gtk::ORIENTATION_VERTICAL),
      narrowLayout_(Gtk::ORIENTATION_VERTICAL),
      videoTab_(Gtk::ORIENTATION_VERTICAL),
      chatTab_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  // Done before the first load, which hands the token to the sign-in.
  if (ltiToken_) log::addSecret(*ltiToken_);

  auto* spinner = Gtk::make_managed<ActivitySpinner>(36);
  spinner->start();
  loading_.set_valign(Gtk::ALIGN_CENTER);
  loading_.pack_start(*spinner, Gtk::PACK_SHRINK);
  loading_.pack_start(*Gtk::make_managed<Gtk::Label>("Carregando treinamento do LMS..."), Gtk::PACK_SHRINK);
  stack_.add(loading_, "loading");

  errorView_.set_valign(Gtk::ALIGN_CENTER);
  errorView_.set_halign(Gtk::ALIGN_CENTER);
  errorView_.set_margin_start(32);
  errorView_.set_margin_end(32);
  auto* errorIcon = Gtk::make_managed<Gtk::Image>();
  errorIcon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  errorIcon->set_pixel_size(64);
  ui::addWidgetCss(*errorIcon, "image { color: #F44336; }");
  errorView_.pack_start(*errorIcon, Gtk::PACK_SHRINK);
  auto* heading = Gtk::make_managed<Gtk::Label>("Erro de Integração LTI");
  ui::addWidgetCss(*heading, "label { font-weight: bold; font-size: x-large; }");
  errorView_.pack_start(*heading, Gtk::PACK_SHRINK);
  errorMessage_.set_line_wrap(true);
  errorMessage_.set_justify(Gtk::JUSTIFY_CENTER);
  errorView_.pack_start(errorMessage_, Gtk::PACK_SHRINK);
  retry_.set_label("Tentar Novamente");
  retry_.set_halign(Gtk::ALIGN_CENTER);
  // The button is a member, so this handler cannot outlive the page it captures.
  retry_.signal_clicked().connect([this] { initializeAndLoad(); });
  errorView_.pack_start(retry_, Gtk::PACK_SHRINK);
  stack_.add(errorView_, "error");

  // The header: the school icon, the title and the connection line.
  auto* school = Gtk::make_managed<Gtk::Image>();
  school->set_from_icon_name("applications-science-symbolic", Gtk::ICON_SIZE_DND);
  header_.pack_start(*school, Gtk::PACK_SHRINK);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  title_.set_single_line_mode(true);
  ui::addWidgetCss(title_, "label { font-weight: bold; }");
  lines->pack_start(title_, Gtk::PACK_SHRINK);
  auto* connected = Gtk::make_managed<Gtk::Label>("Treinamento Conectado ao seu LMS");
  connected->set_xalign(0);
  ui::addWidgetCss(*connected, "label { font-size: small; opacity: 0.7; }");
  lines->pack_start(*connected, Gtk::PACK_SHRINK);
  header_.pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.set_margin_top(10);
  header_.set_margin_bottom(10);

  // Ten equal columns split 6 to 4: a width of 1000 pixels gives about 600 to the player and 400
  // to the panel.
  wideLayout_.set_column_homogeneous(true);
  wideLeft_.set_hexpand(true);
  wideLeft_.set_vexpand(true);
  wideRight_.set_hexpand(true);
  wideRight_.set_vexpand(true);
  ui::addWidgetCss(wideRight_, "box { border-left: 1px solid rgba(127,127,127,0.3); }");
  wideLayout_.attach(wideLeft_, 0, 0, 6, 1);
  wideLayout_.attach(wideRight_, 6, 0, 4, 1);
  playerView_.pack_start(wideLayout_, Gtk::PACK_EXPAND_WIDGET);

  tabs_.append_page(videoTab_, *ltiTabLabel("media-playback-start-symbolic", "Vídeo"));
  tabs_.append_page(chatTab_, *ltiTabLabel("face-smile-big-symbolic", "Tirar Dúvidas"));
  tabs_.get_accessible()->set_name("Vídeo e dúvidas");
  tabs_.get_style_context()->add_provider(accent_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  applyAccent();
  // Without the service, the accent just applied from the default configuration stays.
  if (sl().isRegistered<services::AuthService>()) {
    configWatch_ = sl().get<services::AuthService>()->configNotifier().addListener([this] { applyAccent(); });
  }
  narrowLayout_.pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  playerView_.pack_start(narrowLayout_, Gtk::PACK_EXPAND_WIDGET);
  stack_.add(playerView_, "player");

  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Comes after show_all(), since a stack only switches to a child that is itself visible.
  showView(View::Loading);
  initializeAndLoad();
}

// Loading replaces the provider's earlier rules, so repeated calls leave one accent, not a pile of
// them.
void LtiPlayerScreen::applyAccent() {
  accent_->load_from_data("notebook > header tab:checked { box-shadow: inset 0 -3px " +
                          AiTutorAccent::of(ltiCurrentConfig()).css() + "; }");
}

// Members are destroyed in reverse order of declaration, so the item and the panel would go while
// the containers declared before them still hold them. Both are taken out first.
LtiPlayerScreen::~LtiPlayerScreen() {
  // The player item and the panel are owned here, not by their containers.
  if (item_) ltiDetachFrom(*item_);
  if (panel_) ltiDetachFrom(*panel_);
}

// The names must match those given to stack_.add() in the constructor.
void LtiPlayerScreen::showView(View view) {
  view_ = view;
  stack_.set_visible_child(view == View::Loading ? "loading" : view == View::Error ? "error" : "player");
}

void LtiPlayerScreen::initializeAndLoad() {
  error_.reset();
  showView(View::Loading);
  // The new number retires the load before it: if run 1 is still waiting when a retry starts run
  // 2, run 1 finds 1 != 2 when it resumes and leaves the view alone.
  async::detach(load(++run_));
}

void LtiPlayerScreen::fail(std::string text) {
  // The label is filled from error_ because `text` has been moved from by then.
  error_ = std::move(text);
  ui::PlainText::set(errorMessage_, *error_);
  showView(View::Error);
}

// Every wait is followed by a check of current() before the page is touched again, because the
// page may have been destroyed or a newer run started in the meantime.
async::Task<void> LtiPlayerScreen::load(std::uint64_t run) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  // The lifetime is tested first: run_ belongs to the page and must not be read once the page is
  // gone.
  auto current = [this, alive, run] { return alive.alive() && run == run_; };
  try {
    // Held as a shared pointer in the coroutine, so the service stays alive across the waits even
    // if the page does not.
    std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
    // A missing or empty token skips the sign-in, and the video is requested under whatever
    // session there is.
    if (ltiToken_ && !ltiToken_->empty()) {
      std::string token = *ltiToken_;
      const bool signedIn = co_await auth->loginWithLtiToken(std::move(token));
      if (!current()) co_return;
      if (!signedIn) {
        fail(kLtiSignInFailed);
        co_return;
      }
      if (auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this)) {
        try {
          co_await language->syncWithAuthenticatedUser();
        } catch (const std::exception&) {
          // The interface keeps its language.
        }
        // Reached after a failed sync as well as a successful one; it must precede the use of
        // videoId_ below.
        if (!current()) co_return;
      }
    }
    std::shared_ptr<services::VideoService> videos = sl().get<services::VideoService>();
    std::optional<nlohmann::json> record = co_await videos->getVideoById(videoId_);
    if (!current()) co_return;
    if (!record) {
      fail(kLtiVideoMissing);
      co_return;
    }
    // The tutor is prepared only for a signed-in user. The session list is not waited for, so it
    // does not hold back the player.
    if (auth->currentUser()) {
      if (auto* chat = ui::StateScope::maybeRead<AiChatProvider>(*this)) {
        async::detach(chat->fetchSessions());
        chat->startNewSession();
      }
    }
    showPlayer(VideoModel::fromJson(*record));
  } catch (const std::exception& e) {
    // A late exception from a retired run must not cover the view of the newer one.
    if (!current()) co_return;
    fail(kLtiUnexpected + std::string(e.what()));
  }
}

void LtiPlayerScreen::showPlayer(VideoModel video) {
  // Copied here because the parameter is moved into the player's parameters below. When the item
  // already exists, only this value and the title are renewed.
  video_ = video;
  ui::PlainText::set(title_, video.title());
  if (!item_) {
    VideoPlayerItem::Params params;
    params.config = ltiCurrentConfig();
    params.video = std::move(video);
    params.isActive = true;
    params.playIntro = false;
    // The callback's argument is dropped; completion is reported as 100.
    params.onCompleted = [this](double) { postMessageToLms("QUORLEN_COMPLETE", 100); };
    params.onQuizPassed = [this](int score) { postMessageToLms("QUORLEN_SCORE", score); };
    params.callbackOwner = lifetime_.weak();
    VideoPlayerItem::Environment environment;
    // A null clock is not passed on, so the item's default stays in place.
    if (environment_.clock) environment.clock = environment_.clock;
    environment.lifecycle = environment_.lifecycle;
    item_ = std::make_unique<VideoPlayerItem>(std::move(params), environment);
    item_->set_hexpand(true);
    item_->set_vexpand(true);
    panel_ = std::make_unique<LtiChatPanel>();
    panel_->set_hexpand(true);
    panel_->set_vexpand(true);
    // 901 pixels is wide, 900 is narrow. If the page has no real width yet it starts narrow, and
    // on_size_allocate() corrects that later.
    wide_ = get_allocated_width() >= kWideLayoutFrom;
    placeInLayout();
  }
  showView(View::Player);
}

void LtiPlayerScreen::placeInLayout() {
  // A GTK widget can have one parent only, so all three leave the old layout before they are
  // packed into the new one.
  ltiDetachFrom(header_);
  ltiDetachFrom(*item_);
  ltiDetachFrom(*panel_);
  if (wide_) {
    wideLeft_.pack_start(header_, Gtk::PACK_SHRINK);
    wideLeft_.pack_start(*item_, Gtk::PACK_EXPAND_WIDGET);
    wideRight_.pack_start(*panel_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    narrowLayout_.pack_start(header_, Gtk::PACK_SHRINK);
    // The tabs were packed in the constructor, so the header lands behind them and has to be moved
    // to the top.
    narrowLayout_.reorder_child(header_, 0);
    videoTab_.pack_start(*item_, Gtk::PACK_EXPAND_WIDGET);
    chatTab_.pack_start(*panel_, Gtk::PACK_EXPAND_WIDGET);
  }
  // The header had no parent when the constructor called show_all(), so its children are shown
  // here.
  header_.show_all();
  item_->show();
  panel_->show();
  // The constructor's show_all() revealed both layouts; this leaves exactly one visible.
  wideLayout_.set_visible(wide_);
  narrowLayout_.set_visible(!wide_);
  // The panel's bubbles take the share of the new layout.
  panel_->content().markNeedsBuild();
}

void LtiPlayerScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool wide = allocation.get_width() >= kWideLayoutFrom;
  // One pending callback is enough for a whole series of allocations, as when a window edge is
  // dragged.
  if (!item_ || wide == wide_ || relayoutPending_) return;
  // Never move widgets inside an allocation.
  relayoutPending_ = true;
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    // Cleared before the early return, so that a later crossing of the limit can queue another
    // move.
    relayoutPending_ = false;
    // Measured again because the width may have changed since: 950 to 880 and back to 950 before
    // the callback runs needs no move.
    const bool now = get_allocated_width() >= kWideLayoutFrom;
    if (now == wide_) return;
    wide_ = now;
    placeInLayout();
  }));
}

// Any type other than "QUORLEN_COMPLETE" is worded as a quiz score, so a score of 80 reads "Nota
// de Quiz (80/100)". The score is ignored for completion.
void LtiPlayerScreen::postMessageToLms(const std::string& type, int score) {
  const std::string text =
      type == "QUORLEN_COMPLETE"
          ? std::string(
                "Treinamento concluído e registrado na plataforma. Este aplicativo não envia o progresso ao LMS.")
          : "Nota de Quiz (" + std::to_string(score) +
                "/100) registrada na plataforma. Este aplicativo não envia a nota ao LMS.";
  ui::SnackBar bar;
  bar.text = text;
  // The text is captured by value, since the builder may run after this function has returned.
  bar.content = [text] {
    auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*label, text);
    label->set_line_wrap(true);
    label->set_xalign(0);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    row->show_all();
    return row;
  };
  ui::SnackBar::show(*this, std::move(bar));
}

}  // namespace quorlen::app
