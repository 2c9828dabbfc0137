#include "app/account/login_screen.h"

#include <memory>
#include <optional>

#include "app/account/forgot_password_dialog.h"
#include "app/account/l10n_fallback.h"
#include "app/account/text_trim.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/root/auth_wrapper.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"

namespace quorlen::app {
namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

LoginScreen::LoginScreen(AppConfig config) : PlaceholderScreen("LoginScreen"), config_(std::move(config)) {
  // The page is built before it joins the view tree, so its texts are the
  // Portuguese ones until a language switch rebuilds the router.
  const L10nFallback texts(nullptr);
  title_.set_text(texts.welcomeTitle());
  subtitle_.set_text(texts.loginSub());
  email_.set_placeholder_text(texts.emailLabel());
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  password_.set_placeholder_text(texts.passwordLabel());
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  signIn_.set_label(texts.loginBtn());
  signIn_.signal_clicked().connect([this] { tasks_.spawn(login()); });
  password_.signal_activate().connect([this] {
    if (!loading_) tasks_.spawn(login());
  });
  forgot_.set_label("Esqueceu a senha?");
  forgot_.set_relief(Gtk::RELIEF_NONE);
  forgot_.set_halign(Gtk::ALIGN_END);
  forgot_.signal_clicked().connect([this] { showForgotPasswordDialog(); });
  spinner_.set_no_show_all(true);
  form_.set_halign(Gtk::ALIGN_CENTER);
  form_.set_valign(Gtk::ALIGN_CENTER);
  form_.set_size_request(360, -1);
  form_.pack_start(title_, Gtk::PACK_SHRINK);
  form_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  form_.pack_start(email_, Gtk::PACK_SHRINK);
  form_.pack_start(password_, Gtk::PACK_SHRINK);
  form_.pack_start(forgot_, Gtk::PACK_SHRINK);
  form_.pack_start(signIn_, Gtk::PACK_SHRINK);
  form_.pack_start(spinner_, Gtk::PACK_SHRINK);
  pack_start(form_, Gtk::PACK_EXPAND_WIDGET);
}

LoginScreen::~LoginScreen() {
  *alive_ = false;
  tasks_.cancelAll();
}

void LoginScreen::showForgotPasswordDialog() {
  std::string email = trimBlanks(email_.get_text());
  ui::DialogBuilder<bool> builder = [this, email, alive = alive_](ui::DialogHandle<bool> handle) {
    auto onSend = [this, alive, handle](std::string address) {
      if (*alive) tasks_.spawn(sendPasswordReset(std::move(address), handle));
    };
    return std::make_unique<ForgotPasswordDialog>(handle, email, std::move(onSend));
  };
  // Only the send path needs the page; the dialog's own result is unused.
  tasks_.spawn(ui::showDialog<bool>(*this, std::move(builder)));
}

async::Task<void> LoginScreen::sendPasswordReset(std::string email, ui::DialogHandle<bool> dialog) {
  auto hub = sl().get<services::AuthService>();
  const std::optional<std::string> error = co_await hub->forgotPassword(std::move(email));
  if (dialog.isOpen()) dialog.dismiss();
  if (!isOpen()) co_return;
  if (!error)
    ui::SnackBar::show(*this, "Se o e-mail estiver cadastrado, as instruções foram enviadas para sua caixa de entrada.",
                       ui::Color(0xFF10B981));
  else
    ui::SnackBar::show(*this, *error, ui::colors::red);
}

void LoginScreen::setLoading(bool loading) {
  loading_ = loading;
  signIn_.set_visible(!loading);
  spinner_.set_visible(loading);
  if (loading)
    spinner_.start();
  else
    spinner_.stop();
}

bool LoginScreen::isOpen() const {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return false;
  for (size_t i = 0; i < navigator->depth(); ++i) {
    const Gtk::Widget& page = navigator->routeAt(i).page();
    if (&page == this || is_ancestor(const_cast<Gtk::Widget&>(page))) return true;
  }
  return false;
}

void LoginScreen::openRouter() {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  auto router = std::make_unique<AuthWrapper>(sl().get<services::AuthService>()->configNotifier().value());
  ui::RouteSettings settings;
  settings.name = "AuthWrapper";
  if (navigator->canPop())
    navigator->removeAllAndPush(std::move(router), std::move(settings));
  else
    navigator->replace(std::move(router), std::move(settings));
}

async::Task<void> LoginScreen::login() {
  const std::string password = trimBlanks(password_.get_text());
  const L10nFallback texts(AppLocalizations::of(*this));
  const std::string email = email_.get_text();
  if (email.empty()) {
    ui::SnackBar::show(*this, texts.emailEmptyErr());
    co_return;
  }
  setLoading(true);
  auto hub = sl().get<services::AuthService>();
  std::string sentEmail = trimBlanks(email);
  std::string sentPassword = password;
  const std::optional<std::string> error = co_await hub->login(std::move(sentEmail), std::move(sentPassword));
  if (!isOpen()) co_return;
  setLoading(false);
  if (!error) {
    if (auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this)) {
      try {
        co_await language->syncWithAuthenticatedUser();
      } catch (const std::exception& e) {
        log::warning(std::string("login: language sync failed: ") + e.what());
      }
    }
    if (isOpen()) openRouter();
    co_return;
  }
  const std::string& text = *error;
  const bool rateLimited = text == "RATE_LIMIT_EXCEEDED" || contains(text, "RATE_LIMIT");
  std::string message;
  if (rateLimited || contains(text, "tentativas") || contains(text, "Too many"))
    message = texts.loginRateLimitErr();
  else if (contains(text, "Falha") || contains(text, "Incorrect") || contains(text, "inval") ||
           contains(text, "Invalid"))
    message = texts.loginFailErr();
  else if (contains(text, "conex") || contains(text, "conn"))
    message = texts.connErr();
  else
    message = text;
  std::optional<ui::Color> background;
  if (rateLimited) background = ui::colors::redAccent;
  ui::SnackBar::show(*this, std::move(message), background);
}

}  // namespace quorlen::app
