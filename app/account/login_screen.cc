/*
 * Holds the sign-in page's controls as members and lets a Rebuilder arrange them in a fresh layout
 * when the localizations or the language provider change. Clicks start coroutines in tasks_;
 * password sign-in, corporate sign-in and password reset call AuthService and report trouble in a
 * snack bar. After a wait these ask isOpen() before they touch the page's widgets again. Both
 * sign-ins end in syncLanguage and then openRouter, which puts AuthWrapper in the page's place.
 * Corporate sign-in first goes through a portal page, whose result carries the token and the user.
 */
#include "app/account/login_screen.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include <atkmm/object.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>

#include "app/account/forgot_password_dialog.h"
#include "app/account/l10n_fallback.h"
#include "app/account/language_dialog.h"
#include "app/account/register_screen.h"
#include "app/account/sso_web_view_screen.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "app/shell/auth_wrapper.h"
#include "app/shell/home_module.h"
#include "platform/async/cancellation.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/glyph_image.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using text::trimBlanks;

// The page's icons are drawn by the program: none of them reads the icon
// theme, which the sign-in page would otherwise load for them alone.
constexpr int kIconSize = 16;

// Case counts: "inval" does not find "Invalid", so login() looks for both.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Moves a widget kept by the page into the freshly built layout.
void adopt(Gtk::Box& into, Gtk::Widget& widget, bool expand = false) {
  // A GTK widget has one parent at a time, so it must leave the previous layout before it can be
  // packed again. On the first build there is no parent. Removal does not destroy the widget, as
  // the page owns it as a member.
  if (auto* parent = widget.get_parent()) parent->remove(widget);
  into.pack_start(widget, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
}

// The label is passed in rather than created, so applyTexts can change it later. The row is
// returned for a caller that has to show it itself, as the language chip does.
Gtk::Box& iconAndLabel(Gtk::Button& button, ui::Glyph icon, Gtk::Label& label) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->pack_start(*Gtk::make_managed<ui::GlyphImage>(icon, kIconSize), Gtk::PACK_SHRINK);
  row->pack_start(label, Gtk::PACK_SHRINK);
  button.add(*row);
  return *row;
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

// A caption above a field: it stays while the field holds text, unlike a
// placeholder.
void caption(Gtk::Label& label, Gtk::Entry& field) {
  label.set_xalign(0);
  label.set_mnemonic_widget(field);
  label.get_style_context()->add_class("body-small");
}

// Codes other than en, es and fr give PT, so "pt" and a code that is not offered, such as "de",
// look alike.
std::string chipText(const std::string& languageCode) {
  if (languageCode == "en") return "EN";
  if (languageCode == "es") return "ES";
  if (languageCode == "fr") return "FR";
  return "PT";
}

// Throws for a missing key and also for a value of another type, such as a number or null.
// loginCorporativo turns the exception into its SSO failure message.
std::string ssoText(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string())
    throw std::runtime_error(std::string("the SSO discovery reply has no text \"") + key + "\"");
  return it->get<std::string>();
}

}  // namespace

// Fixed properties and handlers are set here, once; texts and positions come from buildPage, which
// can run many times. A handler connected there would be added again with each rebuild and fire
// several times per click.
LoginScreen::LoginScreen(AppConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      content_([this](ui::Rebuilder& rebuilder) { return buildPage(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("login-screen");

  back_.set_image(*Gtk::make_managed<ui::GlyphImage>(ui::Glyph::Back, kIconSize));
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  // Kept out of show_all(), so that updateBackButton alone decides whether the arrow is seen.
  back_.set_no_show_all(true);
  back_.signal_clicked().connect([this] {
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });

  languageChip_.set_no_show_all(true);
  languageChip_.get_style_context()->add_class("outlined");
  // show_all() on the page passes over the chip and its contents, so the row is shown here.
  // buildPage then has only the chip itself to show or hide.
  iconAndLabel(languageChip_, ui::Glyph::Language, languageCode_).show_all();
  languageChip_.signal_clicked().connect([this] { showLanguageDialog(); });

  title_.get_style_context()->add_class("headline-small");
  subtitle_.get_style_context()->add_class("muted");
  caption(emailCaption_, email_);
  caption(passwordCaption_, password_);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  password_.set_visibility(false);
  password_.set_invisible_char(U'•');
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  // Enter in this field still works while a sign-in is running, so the handler has to check
  // loading_. The sign-in button needs no such check, as setLoading hides it.
  password_.signal_activate().connect([this] {
    if (!loading_) tasks_.spawn(login());
  });

  forgot_.set_label("Esqueceu a senha?");
  forgot_.set_relief(Gtk::RELIEF_NONE);
  forgot_.set_halign(Gtk::ALIGN_END);
  forgot_.signal_clicked().connect([this] { showForgotPasswordDialog(); });

  signIn_.get_style_context()->add_class("filled");
  signIn_.signal_clicked().connect([this] { tasks_.spawn(login()); });
  spinner_.set_no_show_all(true);

  sso_.get_style_context()->add_class("outlined");
  iconAndLabel(sso_, ui::Glyph::Company, ssoLabel_);
  sso_.signal_clicked().connect([this] { tasks_.spawn(loginCorporativo()); });

  offline_.get_style_context()->add_class("text");
  iconAndLabel(offline_, ui::Glyph::Offline, offlineLabel_);
  offline_.signal_clicked().connect(
      [this] { openPage(HomeModule::instance().build(HomeScreen::OfflineLibrary, config_), "OfflineLibraryScreen"); });

  register_.set_relief(Gtk::RELIEF_NONE);
  // Only the action word takes the accent colour and bold.
  registerAction_.get_style_context()->add_class("primary-text");
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  registerAction_.set_attributes(bold);
  registerLines_.pack_start(registerPrompt_, Gtk::PACK_SHRINK);
  registerLines_.pack_start(registerAction_, Gtk::PACK_SHRINK);
  register_.add(registerLines_);
  register_.signal_clicked().connect([this] { openPage(std::make_unique<RegisterScreen>(config_), "RegisterScreen"); });

  // buildPage watches the localizations and the language, not the route. A change in the page's
  // place among the routes is picked up when the page is mapped again.
  signal_map().connect([this] { updateBackButton(); });
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
}

LoginScreen::~LoginScreen() {
  // The coroutines use this page through its pointer, so they are cancelled before anything else
  // is taken down.
  tasks_.cancelAll();
  // A dialog left open (a reset request still running) would otherwise stay
  // on screen with its buttons disabled for good.
  if (forgotDialog_ && forgotDialog_->isOpen()) forgotDialog_->dismiss();
}

// Makes new boxes on each run, while the member widgets move over from the old layout with the
// state they hold. A control that must keep its state across a language change therefore has to be
// a member, not a managed widget created here.
std::unique_ptr<Gtk::Widget> LoginScreen::buildPage(ui::Rebuilder& rebuilder) {
  const AppLocalizations* l10n = nullptr;
  // Either lookup may find nothing: without localizations the texts are Portuguese, and without a
  // language provider the chip is hidden. What is found is also watched, so that its next change
  // brings another rebuild.
  if (auto* scope = LocalizationScope::of(rebuilder)) {
    rebuilder.watch(*scope);
    l10n = &scope->localizations();
  }
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(rebuilder);
  if (language) rebuilder.watch(*language);
  const L10nFallback texts(l10n);
  applyTexts(texts);

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* topBar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  topBar->set_border_width(8);
  adopt(*topBar, back_);
  // The chip goes to the far end of the bar with pack_end, which adopt() does not offer, so it is
  // taken from its old parent by hand.
  if (auto* parent = languageChip_.get_parent()) parent->remove(languageChip_);
  topBar->pack_end(languageChip_, Gtk::PACK_SHRINK);
  languageChip_.set_visible(language != nullptr);
  if (language) {
    const std::string code = chipText(language->locale().languageCode());
    languageCode_.set_text(code);
    // The spoken name holds the visible code too.
    setAccessibleName(languageChip_, texts.selectLanguage() + " (" + code + ")");
  }
  page->pack_start(*topBar, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Only the height scrolls. The width always follows the card, so the fields are never cut off at
  // the side.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  card->get_style_context()->add_class("card");
  card->set_border_width(24);
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  card->set_margin_top(16);
  card->set_margin_bottom(16);
  card->set_size_request(380, -1);
  auto* lock = Gtk::make_managed<ui::GlyphImage>(ui::Glyph::LockOpen, 48);
  card->pack_start(*lock, Gtk::PACK_SHRINK);
  adopt(*card, title_);
  adopt(*card, subtitle_);
  // Caption and field share a column with 4 pixels between them, against 12 between the card's
  // rows, so each caption is seen to belong to the field below it.
  auto addField = [card](Gtk::Label& label, Gtk::Entry& field) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    adopt(*column, label);
    adopt(*column, field);
    card->pack_start(*column, Gtk::PACK_SHRINK);
  };
  addField(emailCaption_, email_);
  addField(passwordCaption_, password_);
  adopt(*card, forgot_);
  adopt(*card, signIn_);
  adopt(*card, spinner_);
  adopt(*card, sso_);
  adopt(*card, offline_);
  // With the b2b model the page offers no registration; with the others the button closes the
  // card.
  if (config_.businessModel() != AppBusinessModel::b2b) {
    adopt(*card, register_);
  } else if (auto* parent = register_.get_parent()) {
    parent->remove(register_);
  }
  scroller->add(*card);
  page->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  updateBackButton();
  return page;
}

// Writes the texts into the existing widgets, so it can run on each rebuild without touching what
// the user typed. Visible and spoken texts are set together here and have to change together.
void LoginScreen::applyTexts(const L10nFallback& texts) {
  title_.set_text(texts.welcomeTitle());
  subtitle_.set_text(texts.loginSub());
  emailCaption_.set_text(texts.emailLabel());
  passwordCaption_.set_text(texts.passwordLabel());
  signIn_.set_label(texts.loginBtn());
  ssoLabel_.set_text(texts.ssoBtn());
  // The upper case is made on a Glib::ustring, which works on whole characters; accented letters
  // take several bytes in UTF-8 and cannot be converted byte by byte.
  const std::string offline = Glib::ustring(texts.offlineLibrary()).uppercase();
  offlineLabel_.set_text(offline);
  // The prompt stands on a line of its own, so blanks at its ends are dropped. The spoken name
  // below joins prompt and action with a single space.
  const std::string prompt = trimBlanks(texts.noAccountYet());
  registerPrompt_.set_text(prompt);
  registerAction_.set_text(texts.registerBtn());

  // Icon-only controls and buttons whose text sits in nested boxes get
  // their name spelled out.
  setAccessibleName(back_, texts.back());
  setAccessibleName(email_, texts.emailLabel());
  setAccessibleName(password_, texts.passwordLabel());
  setAccessibleName(signIn_, texts.loginBtn());
  setAccessibleName(sso_, texts.ssoBtn());
  setAccessibleName(offline_, offline);
  setAccessibleName(register_, prompt + " " + texts.registerBtn());
}

// The arrow needs an active route with another one beneath it. Without a route, or on the first
// one, it is hidden.
void LoginScreen::updateBackButton() {
  const ui::Route* route = ui::Route::of(*this);
  back_.set_visible(route && route->isActive() && !route->isFirst());
}

// Without a navigator above the page nothing opens, and the page passed in is destroyed on return.
void LoginScreen::openPage(std::unique_ptr<Gtk::Widget> page, std::string name) {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  ui::RouteSettings settings;
  settings.name = std::move(name);
  navigator->push(std::move(page), std::move(settings));
}

void LoginScreen::showLanguageDialog() {
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this);
  if (!language) return;
  const L10nFallback texts(AppLocalizations::of(*this));
  std::string current = language->locale().languageCode();
  // Title and current code are captured by value, as the builder is moved into a coroutine and may
  // run after this method has returned.
  ui::DialogBuilder<std::string> builder = [title = texts.selectLanguage(),
                                            current](ui::DialogHandle<std::string> handle) {
    return std::make_unique<LanguageDialog>(std::move(handle), title, current);
  };
  // The lambda captures nothing and takes all it needs as parameters. Parameters are stored in the
  // coroutine's own frame, whereas captures would belong to the lambda object, which is gone once
  // this method returns.
  auto choose = [](LoginScreen* self, ui::DialogBuilder<std::string> build, std::string now) -> async::Task<void> {
    std::optional<std::string> chosen = co_await ui::showDialog<std::string>(*self, std::move(build));
    // A dismissed dialog gives no value, and picking the language already in use changes nothing.
    if (!chosen || *chosen == now) co_return;
    // The provider outlives the page; the switch is not waited for.
    if (auto* provider = ui::StateScope::maybeRead<LanguageProvider>(*self))
      async::detach(provider->setLanguage(*chosen));
  };
  tasks_.spawn(choose(this, std::move(builder), std::move(current)));
}

void LoginScreen::showForgotPasswordDialog() {
  std::string email = trimBlanks(email_.get_text().raw());
  ui::DialogBuilder<bool> builder = [this, email](ui::DialogHandle<bool> handle) {
    // Remembered so that the destructor can dismiss the dialog; a later opening overwrites it.
    forgotDialog_ = handle;
    // The callback carries its own copy of the handle, so the reset closes the dialog it was sent
    // from and not whichever one forgotDialog_ names by then.
    auto onSend = lifetime_.wrap(
        [this, handle](std::string address) { tasks_.spawn(sendPasswordReset(std::move(address), handle)); });
    return std::make_unique<ForgotPasswordDialog>(handle, email, std::move(onSend));
  };
  // Only the send path needs the page; the dialog's own result is unused.
  tasks_.spawn(ui::showDialog<bool>(*this, std::move(builder)));
}

// Waits for the reset request, then closes the dialog before it asks isOpen(): the dialog has to
// go even if the page has left the screen. The user may have closed it during the wait, hence the
// check on the handle.
async::Task<void> LoginScreen::sendPasswordReset(std::string email, ui::DialogHandle<bool> dialog) {
  auto hub = sl().get<services::AuthService>();
  // No value means success; otherwise the string is shown to the user as it is.
  const std::optional<std::string> error = co_await hub->forgotPassword(std::move(email));
  if (dialog.isOpen()) dialog.dismiss();
  if (!isOpen()) co_return;
  if (!error)
    ui::SnackBar::show(*this, "Se o e-mail estiver cadastrado, as instruções foram enviadas para sua caixa de entrada.",
                       ui::Color(0xFF10B981));
  else
    ui::SnackBar::show(*this, *error, ui::colors::red);
}

// Shows either the sign-in button or the spinner, never both. Each path that turns this on and
// stays on the page has to turn it off again, or the button does not come back.
void LoginScreen::setLoading(bool loading) {
  loading_ = loading;
  signIn_.set_visible(!loading);
  spinner_.set_visible(loading);
  if (loading)
    spinner_.start();
  else
    spinner_.stop();
}

// Asked after a wait, since the user may have left the page in the meantime.
bool LoginScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

// With replaceAll the pages beneath go too, so that going back cannot lead to them; otherwise only
// this page is replaced.
void LoginScreen::openRouter(bool replaceAll) {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  // The configuration is the service's value at this moment, not config_, which dates from the
  // page's construction.
  auto router = std::make_unique<AuthWrapper>(sl().get<services::AuthService>()->configNotifier().value());
  ui::RouteSettings settings;
  settings.name = "AuthWrapper";
  if (replaceAll)
    navigator->removeAllAndPush(std::move(router), std::move(settings));
  else
    navigator->replace(std::move(router), std::move(settings));
}

// Sign-in has already succeeded when this runs, so a failed sync is logged and the caller goes on
// to the router.
async::Task<void> LoginScreen::syncLanguage() {
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this);
  if (!language) co_return;
  try {
    co_await language->syncWithAuthenticatedUser();
  } catch (const std::exception& e) {
    log::warning(std::string("login: language sync failed: ") + e.what());
  }
}

async::Task<void> LoginScreen::login() {
  const std::string password = trimBlanks(password_.get_text().raw());
  // Taken before the first wait, so a message shown later is in the language the page had at the
  // click.
  const L10nFallback texts(AppLocalizations::of(*this));
  const std::string email = email_.get_text();
  if (email.empty()) {
    ui::SnackBar::show(*this, texts.emailEmptyErr());
    co_return;
  }
  // Comes after the check for an empty address, whose early return would otherwise leave the
  // spinner running.
  setLoading(true);
  auto hub = sl().get<services::AuthService>();
  std::string sentEmail = trimBlanks(email);
  std::string sentPassword = password;
  const std::optional<std::string> error = co_await hub->login(std::move(sentEmail), std::move(sentPassword));
  if (!isOpen()) co_return;
  setLoading(false);
  if (!error) {
    co_await syncLanguage();
    if (!isOpen()) co_return;
    auto* navigator = ui::Navigator::of(*this);
    // With pages beneath, the whole stack is cleared; as the only page, this one is just replaced.
    openRouter(navigator && navigator->canPop());
    co_return;
  }
  const std::string& text = *error;
  // Kept apart from the wider test below: both give the same message, but only the RATE_LIMIT code
  // gets the red background. "Too many attempts" gets the message in the default colour.
  const bool rateLimited = text == "RATE_LIMIT_EXCEEDED" || contains(text, "RATE_LIMIT");
  std::string message;
  // The first match wins, so the order matters: "Too many invalid attempts" is reported as a rate
  // limit, although it also contains "inval". A text that matches nothing is shown unchanged.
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

// Runs in three stages: discovery by e-mail address, the portal page, then the session made from
// the portal's token and user. Exceptions from any stage but cancellation end in one SSO failure
// message after the try block.
async::Task<void> LoginScreen::loginCorporativo() {
  const std::string email = trimBlanks(email_.get_text().raw());
  const L10nFallback texts(AppLocalizations::of(*this));
  if (email.empty()) {
    ui::SnackBar::show(*this, texts.corporateEmailErr(), ui::colors::amber);
    co_return;
  }
  setLoading(true);
  std::string failure;
  try {
    auto hub = sl().get<services::AuthService>();
    // A copy is sent, because the address is needed again for the portal page.
    std::string discoverEmail = email;
    const std::optional<nlohmann::json> reply = co_await hub->discoverSso(std::move(discoverEmail));
    if (!isOpen()) co_return;
    setLoading(false);
    // No reply, a reply that is no object and an ssoEnabled of false all count as disabled. A
    // reply without the key goes on, and so does one whose value is the string "false", as only
    // the boolean compares equal.
    const bool disabled = !reply || !reply->is_object() ||
                          (reply->contains("ssoEnabled") && (*reply)["ssoEnabled"] == nlohmann::json(false));
    if (disabled) {
      ui::SnackBar::show(*this, texts.ssoDisabledErr(), ui::colors::redAccent);
      co_return;
    }
    // The portal page cannot be built without both; a reply lacking them is
    // reported like any other SSO failure.
    std::string entryPoint = ssoText(*reply, "entryPoint");
    std::string companyId = ssoText(*reply, "companyId");
    auto appName = reply->find("appName");
    // The name is optional, unlike the two texts above: a missing or non-text appName becomes
    // "Empresa".
    std::string organisation =
        appName != reply->end() && appName->is_string() ? appName->get<std::string>() : "Empresa";
    auto* navigator = ui::Navigator::of(*this);
    if (!navigator) co_return;
    auto portal =
        std::make_unique<SsoWebViewScreen>(std::move(entryPoint), std::move(companyId), email, std::move(organisation));
    ui::RouteSettings settings;
    settings.name = "SsoWebViewScreen";
    // Resumes when the portal page has closed, with no value if it gave none.
    const std::optional<nlohmann::json> result =
        co_await navigator->pushForResult<nlohmann::json>(std::move(portal), std::move(settings));
    if (!isOpen()) co_return;
    // Leaving the portal without signing in is no failure, so nothing is reported. Once both keys
    // are present, a wrong type in either is an error and throws below.
    if (!result || !result->is_object() || !result->contains("token") || !result->contains("user")) co_return;
    const nlohmann::json& token = (*result)["token"];
    const nlohmann::json& user = (*result)["user"];
    if (!token.is_string()) throw std::runtime_error("the portal gave no session token");
    if (!user.is_object()) throw std::runtime_error("the portal gave no user record");
    // Busy again: the state was switched off before the portal opened, and the session call is a
    // further wait.
    setLoading(true);
    std::string sessionToken = token.get<std::string>();
    nlohmann::json sessionUser = user;
    co_await hub->ssoLoginSuccess(std::move(sessionToken), std::move(sessionUser));
    if (!isOpen()) co_return;
    setLoading(false);
    co_await syncLanguage();
    // The stack is cleared here without asking canPop(), unlike after a password sign-in.
    if (isOpen()) openRouter(true);
    co_return;
  } catch (const async::CancelledError&) {
    // Cancellation is passed on to the task's owner instead of being shown as an SSO failure. This
    // handler has to stand before the general one, as the first that matches is taken.
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!isOpen()) co_return;
  // The exception may have come with the busy state on or off; switching it off twice does no
  // harm.
  setLoading(false);
  ui::SnackBar::show(*this, texts.ssoErr(failure));
}

}  // namespace quorlen::app
