/*
 * Builds a sign-up form and sends it to the authentication service. The constructor styles and
 * packs the widgets once, then hands their wording to applyTexts(). A click on the button, or
 * Enter in the password field, spawns registerAccount() in the page's task scope. That coroutine
 * copies the fields, switches the page to its busy state, waits for the service, and then either
 * leaves the page or shows the error and gives the form back. The loading_ flag links the two
 * triggers, so Enter cannot start a second registration while one is running.
 */
#include "app/account/register_screen.h"

#include <optional>
#include <string>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>

#include "app/account/l10n_register_fallback.h"
#include "app/core/controls/brand_color.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_data.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// A caption above its field: it stays while the field holds text, and it is
// the field's spoken name.
void registerField(Gtk::Box& into, Gtk::Label& caption, Gtk::Entry& field) {
  caption.set_xalign(0);
  caption.set_mnemonic_widget(field);
  // One step above application priority, so these rules win over a theme loaded at the usual
  // application level; the other styles on this page use the same step.
  ui::addWidgetCss(caption, "label { color: rgba(255,255,255,0.75); }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ui::addWidgetCss(field,
                   "entry { background-color: rgba(255,255,255,0.08); color: white; "
                   "border: 1px solid rgba(255,255,255,0.2); border-radius: 12px; padding: 8px 12px; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // Only this column is managed and goes with its container. The caption and the field belong to
  // the caller and have to outlive their use here.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->pack_start(caption, Gtk::PACK_SHRINK);
  column->pack_start(field, Gtk::PACK_SHRINK);
  into.pack_start(*column, Gtk::PACK_SHRINK);
}

}  // namespace

// The colour is read from config_, since the parameter has already been moved from. Members
// initialise in declaration order, so config_ must stay declared before accent_.
RegisterScreen::RegisterScreen(AppConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), config_(std::move(config)), accent_(brandColor(config_)) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("register-screen");
  // The selector names the class, so boxes nested in the page, such as the card, do not match it
  // and repeat the gradient.
  ui::addWidgetCss(*this, "box.register-screen { background-image: linear-gradient(to bottom, #0F172A, #000000); }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  ui::addWidgetCss(back_, "button { color: white; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  back_.signal_clicked().connect([this] { close(); });
  topBar_.set_border_width(8);
  topBar_.pack_start(back_, Gtk::PACK_SHRINK);
  pack_start(topBar_, Gtk::PACK_SHRINK);

  card_.set_halign(Gtk::ALIGN_CENTER);
  card_.set_valign(Gtk::ALIGN_CENTER);
  card_.set_margin_top(16);
  card_.set_margin_bottom(16);
  // A minimum width of 380 pixels; -1 leaves the height to the content.
  card_.set_size_request(380, -1);
  card_.get_style_context()->add_class("register-card");
  ui::addWidgetCss(card_,
                   "box.register-card { background-color: rgba(255,255,255,0.06); border-radius: 24px; "
                   "border: 1px solid rgba(255,255,255,0.12); padding: 24px; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  icon_.set_from_icon_name("contact-new-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(56);
  ui::addWidgetCss(icon_, "image { color: " + accent_.css() + "; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card_.pack_start(icon_, Gtk::PACK_SHRINK);
  title_.get_style_context()->add_class("headline-small");
  ui::addWidgetCss(title_, "label { color: white; font-weight: bold; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card_.pack_start(title_, Gtk::PACK_SHRINK);
  ui::addWidgetCss(subtitle_, "label { color: rgba(255,255,255,0.6); }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card_.pack_start(subtitle_, Gtk::PACK_SHRINK);

  registerField(card_, fullNameCaption_, fullName_);
  registerField(card_, usernameCaption_, username_);
  registerField(card_, emailCaption_, email_);
  registerField(card_, passwordCaption_, password_);
  // The purpose is a hint for input methods such as on-screen keyboards. It does not check that
  // the text is an address.
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  password_.set_visibility(false);
  password_.set_invisible_char(U'•');
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  // The field stays usable during a request, so Enter has to test loading_ itself. The button
  // needs no such test because setLoading() hides it.
  password_.signal_activate().connect([this] {
    if (!loading_) tasks_.spawn(registerAccount());
  });

  ui::addWidgetCss(register_,
                   "button { background-image: linear-gradient(to right, " + accent_.css() + ", " +
                       accent_.withOpacity(0.7).css() + "); color: " + accent_.readableOn().css() +
                       "; border: none; border-radius: 12px; padding: 12px; font-weight: bold; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  register_.signal_clicked().connect([this] { tasks_.spawn(registerAccount()); });
  card_.pack_start(register_, Gtk::PACK_SHRINK);
  // Keeps a show_all() on the page from revealing the spinner before a request has begun;
  // setLoading() shows it explicitly.
  spinner_.set_no_show_all(true);
  spinner_.setColor(accent_);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  card_.pack_start(spinner_, Gtk::PACK_SHRINK);

  ui::addWidgetCss(loginPrompt_, "label { color: rgba(255,255,255,0.7); }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // Only the action word takes the accent colour and bold.
  ui::addWidgetCss(loginLinkLabel_, "label { color: " + accent_.css() + "; font-weight: bold; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  loginLink_.set_relief(Gtk::RELIEF_NONE);
  loginLink_.add(loginLinkLabel_);
  loginLink_.signal_clicked().connect([this] { close(); });
  loginLine_.set_halign(Gtk::ALIGN_CENTER);
  loginLine_.pack_start(loginPrompt_, Gtk::PACK_SHRINK);
  loginLine_.pack_start(loginLink_, Gtk::PACK_SHRINK);
  card_.pack_start(loginLine_, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the page asks for the card's full width; a window that is too low
  // scrolls vertically instead.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(card_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  // The callback's argument goes unused because applyTexts() looks the localizations up from the
  // page, where they may be null.
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
}

// A suspended registration still refers to this page and its widgets, so it is cancelled here,
// before the members are destroyed.
RegisterScreen::~RegisterScreen() { tasks_.cancelAll(); }

void RegisterScreen::applyTexts() {
  const L10nRegisterFallback texts(AppLocalizations::of(*this));
  title_.set_text(texts.registerTitle());
  subtitle_.set_text(texts.registerSub());
  fullNameCaption_.set_text(texts.fullNameLabel());
  usernameCaption_.set_text(texts.usernameLabel());
  emailCaption_.set_text(texts.emailLabel());
  passwordCaption_.set_text(texts.passwordLabel());
  // Uppercasing goes through Glib::ustring to handle accented letters: "ação" becomes "AÇÃO",
  // which a bytewise conversion would miss.
  register_.set_label(Glib::ustring(texts.registerBtn()).uppercase());
  loginPrompt_.set_text(texts.alreadyHaveAccount());
  loginLinkLabel_.set_text(texts.loginBtnLink());

  back_.get_accessible()->set_name(texts.back());
  loginLink_.get_accessible()->set_name(texts.loginBtnLink());
  fullName_.get_accessible()->set_name(texts.fullNameLabel());
  username_.get_accessible()->set_name(texts.usernameLabel());
  email_.get_accessible()->set_name(texts.emailLabel());
  password_.get_accessible()->set_name(texts.passwordLabel());
  // This text is read straight from the localizations, not through the fallback wrapper, so the
  // null case is handled here with a literal.
  const auto* l10n = AppLocalizations::of(*this);
  spinner_.get_accessible()->set_name(l10n ? l10n->registerBusy() : "Criando conta");
}

// Does nothing when the page sits in no route.
void RegisterScreen::close() {
  if (ui::Route* route = ui::Route::of(*this)) route->leave();
}

// Swaps the button for the spinner and sets the flag that the Enter handler reads. The fields are
// left alone, so they keep their text for another try.
void RegisterScreen::setLoading(bool loading) {
  loading_ = loading;
  register_.set_visible(!loading);
  spinner_.set_visible(loading);
  if (loading)
    spinner_.start();
  else
    spinner_.stop();
}

bool RegisterScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

async::Task<void> RegisterScreen::registerAccount() {
  const L10nRegisterFallback texts(AppLocalizations::of(*this));
  // Emptiness is judged as typed: a field of blanks is content here and is
  // sent empty, for the backend to judge.
  const std::string username = username_.get_text();
  const std::string email = email_.get_text();
  const std::string password = password_.get_text();
  const std::string fullName = fullName_.get_text();
  if (username.empty() || email.empty() || password.empty() || fullName.empty()) {
    // Returns before the busy state is set, so there is nothing to undo.
    ui::SnackBar::show(*this, texts.fillAllFieldsErr());
    co_return;
  }
  setLoading(true);
  auto hub = sl().get<services::AuthService>();
  std::string sentEmail = text::trimBlanks(email);
  std::string sentFullName = text::trimBlanks(fullName);
  std::string sentPassword = text::trimBlanks(password);
  std::string sentUsername = text::trimBlanks(username);
  // All four arguments are strings, so the compiler cannot catch a swap: the order is email, full
  // name, password, username.
  const std::optional<std::string> error = co_await hub->registerUser(std::move(sentEmail), std::move(sentFullName),
                                                                      std::move(sentPassword), std::move(sentUsername));
  // The page may have gone from view during the wait. The result is then dropped, with no message
  // and no close().
  if (!isOpen()) co_return;
  // Done before looking at the outcome, so a refused registration leaves a form that can be sent
  // again.
  setLoading(false);
  // An empty optional means success; otherwise it holds the text to show.
  if (!error) {
    // The messenger sits above the navigator: the message stays over the
    // sign-in page once this page has closed.
    ui::SnackBar::show(*this, texts.accountCreatedSuccess());
    close();
    co_return;
  }
  ui::SnackBar::show(*this, *error);
}

}  // namespace quorlen::app
