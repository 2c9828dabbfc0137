/*
 * Exercises the sign-in page against a scripted backend: password sign-in and its refusals,
 * password recovery, language choice, the way to other pages and the corporate portal. A test
 * opens the page through the fixture, fills in fields and clicks, then pumps the main loop until a
 * message, a page or a modal count shows that the reply was handled. It then reads the visible
 * state and often the requests the backend recorded. Messages, requests and the session outlive a
 * single step, so loops clear the messenger, compare request counts or reset the locator between
 * cases. One test builds the page with no app around it.
 */
#include "app/account/login_screen.h"

#include "app/account/forgot_password_dialog.h"
#include "app/account/language_dialog.h"
#include "app/account/register_screen.h"
#include "app/account/sso_web_view_screen.h"
#include "app/feed/offline_library_screen.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <atk/atk.h>

#include <gtest/gtest.h>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "app/shell/auth_wrapper.h"
#include "app/shell/home_page.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using test::Reply;

// Nothing here starts the app by itself. A test calls open first, or start directly when the
// configuration has to change beforehand, as the refused connection test does.
class LoginScreenTest : public RootViewTest {
 protected:
  // The sign-in page as the session router's home, with nobody signed in.
  LoginScreen& open() {
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    auto* screen = dynamic_cast<LoginScreen*>(homeScreen());
    // Thrown rather than asserted: the caller holds a reference.
    if (!screen) throw std::runtime_error("the sign-in page is not the home page");
    return *screen;
  }

  // Goes through app, so it can be used only after the app has been started.
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  // Returns right after the click, with the reply still to come, so callers must pump before
  // checking the outcome. set_text replaces the old text, so one page can be used for several
  // attempts.
  void signIn(LoginScreen& screen, const std::string& email, const std::string& password) {
    screen.emailEntry().set_text(email);
    screen.passwordEntry().set_text(password);
    screen.signInButton().clicked();
  }

  // A message left over from an earlier step satisfies this too. Tests that wait repeatedly clear
  // the snack bars in between.
  bool waitForMessage() {
    return test::pumpUntil([&] { return messenger().isShowing(); });
  }

  // Adds up the whole record regardless of the HTTP method, so a test that repeats a call needs
  // the earlier count to compare with. The path must match exactly.
  size_t requestsTo(const std::string& path) const {
    size_t count = 0;
    for (const auto& r : backend.requests()) count += r.path == path;
    return count;
  }
  size_t loginRequests() const { return requestsTo("/auth/login"); }

  // The address goes into the page's own field, so the dialog's entry shows what the page hands
  // over. Gives null when there is no host or something else is on top, and callers assert on
  // that.
  ForgotPasswordDialog* openForgotPassword(LoginScreen& screen, const std::string& typed) {
    screen.emailEntry().set_text(typed);
    screen.forgotPasswordButton().clicked();
    test::pumpPending();
    auto* host = ui::OverlayHost::of(screen);
    return host ? dynamic_cast<ForgotPasswordDialog*>(host->topContent()) : nullptr;
  }
};

TEST_F(LoginScreenTest, EmptyEmailIsRefusedWithoutARequest) {
  LoginScreen& screen = open();
  signIn(screen, "", kPassword);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "Por favor, insira o e-mail");
  EXPECT_EQ(messenger().currentBackground(), std::nullopt);
  EXPECT_FALSE(screen.loading());
  // The message alone does not show that nothing was sent. Pending work runs first, so a request
  // started by it can still be counted.
  test::pumpPending();
  EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(LoginScreenTest, RefusalsPickTheirMessage) {
  struct Case {
    Reply reply;
    std::string shown;
    std::optional<ui::Color> background;
  };
  // A 429 is judged by its status: the text "slow down" is not shown, and this is the one case
  // with a red background. A 401 that mentions too many attempts gets the same words without the
  // colour. "Invalid credentials" becomes the general failure text, while the remaining replies
  // appear as they were sent, with markup shown literally instead of being interpreted.
  const Case cases[] = {
      {Reply::json(429, {{"error", "slow down"}}),
       "Muitas tentativas incorretas. Por segurança, tente novamente em 15 minutos.", ui::colors::redAccent},
      {Reply::json(401, {{"error", "Too many attempts"}}),
       "Muitas tentativas incorretas. Por segurança, tente novamente em 15 minutos.", std::nullopt},
      {Reply::json(401, {{"error", "Invalid credentials"}}), "Falha no login.", std::nullopt},
      {Reply::json(401, {{"error", "Senha inválida"}}), "Senha inválida", std::nullopt},
      {Reply::json(401, {{"error", "Connection reset"}}), "Connection reset", std::nullopt},
      {Reply::json(401, {{"error", "<b>Conta</b> bloqueada"}}), "<b>Conta</b> bloqueada", std::nullopt},
  };
  LoginScreen& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Otherwise the previous case's message would end the wait below before the new reply arrived.
    messenger().clearSnackBars();
    backend.on("POST", "/auth/login", c.reply);
    // Pasted text brings no-break and ideographic spaces along.
    signIn(screen, "\u00A0 ana@quorlen.demo\u3000", "\t secret\u2003");
    // Checked before any pumping, so the flag has to be set within the click itself.
    EXPECT_TRUE(screen.loading());
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messenger().currentText(), c.shown);
    EXPECT_EQ(messenger().currentBackground(), c.background);
    EXPECT_FALSE(screen.loading());
  }
  const auto requests = backend.requests();
  ASSERT_FALSE(requests.empty());
  // The last recorded request is the login of the last case. Both fields arrive trimmed, the
  // password included: a tab, a space and an em space around "secret" leave just "secret".
  const auto body = nlohmann::json::parse(requests.back().body);
  EXPECT_EQ(body["email"], "ana@quorlen.demo");
  EXPECT_EQ(body["password"], "secret");
  EXPECT_FALSE(sl().get<services::AuthService>()->isAuthenticated());
}

TEST_F(LoginScreenTest, RefusedConnectionShowsTheConnectionError) {
  // A backend that is started and destroyed again leaves an address with a port nobody listens on,
  // so connections to it are refused.
  std::optional<test::TestBackend> gone;
  gone.emplace();
  const std::string url = gone->baseUrl();
  gone.reset();
  // The address changes before the locator is reset and the app starts, so that services created
  // from then on pick up the dead address.
  DotEnv::instance().reset({{"API_BASE_URL", url}});
  resetLocator();
  test::await(preferences().setBool("onboarding_completed", true));
  start();
  // The public tenant's discovery gives up after its waits; the default
  // configuration opens.
  ASSERT_TRUE(test::pumpUntil([&] {
    // Each poll moves the test clock on by a second, so the timed waits run out without the test
    // sitting through them.
    clock.advance(std::chrono::seconds(1));
    return app->phase() == TamsyApp::Phase::Themed && homeScreen();
  })) << logs.joined();
  auto* screen = dynamic_cast<LoginScreen*>(homeScreen());
  ASSERT_NE(screen, nullptr);
  signIn(*screen, "ana@quorlen.demo", kPassword);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "Erro de conexão com o servidor.");
}

TEST_F(LoginScreenTest, SignInReplacesTheStackWithTheRouter) {
  struct Case {
    std::string email;
    AuthWrapper::Destination destination;
  };
  // The same password leads to a different first view depending on the account: the feed for one,
  // the profile for the other.
  const Case cases[] = {
      {"ana@quorlen.demo", AuthWrapper::Destination::Feed},
      {"bruno@acme.demo", AuthWrapper::Destination::Profile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    // Drops the session of the previous case. open needs the sign-in page as the home page and
    // throws if a signed-in user gets another one.
    resetLocator();
    LoginScreen& screen = open();
    ui::Navigator& navigator = app->shell()->navigator();
    signIn(screen, c.email, kPassword);
    ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<AuthWrapper*>(&navigator.top()->page()) != nullptr; }))
        << logs.joined();
    // With the router on top, a depth of 1 means the sign-in page was removed and not merely
    // covered.
    EXPECT_EQ(navigator.depth(), 1u);
    EXPECT_EQ(static_cast<AuthWrapper&>(navigator.top()->page()).destination(), c.destination);
    EXPECT_TRUE(sl().get<services::AuthService>()->isAuthenticated());
    // The session token must not end up in the log.
    EXPECT_FALSE(logs.joined().find(*sl().get<services::AuthService>()->getToken()) != std::string::npos);
  }
}

TEST_F(LoginScreenTest, SignInOverAnotherPageRemovesItToo) {
  LoginScreen& home = open();
  (void)home;
  ui::Navigator& navigator = app->shell()->navigator();
  // This page lies over the home page, so the stack is two deep. The depth of 1 at the end shows
  // that both sign-in pages went, not just the one that was used.
  auto& pushed = navigator.push(std::make_unique<LoginScreen>(AppConfig::defaultConfig()));
  auto& screen = static_cast<LoginScreen&>(pushed.page());
  test::pumpPending();
  signIn(screen, "ana@quorlen.demo", kPassword);
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<AuthWrapper*>(&navigator.top()->page()) != nullptr; }))
      << logs.joined();
  EXPECT_EQ(navigator.depth(), 1u);
}

TEST_F(LoginScreenTest, ForgotPasswordSendsThePrefilledAddress) {
  LoginScreen& screen = open();
  // The prefilled address loses Unicode spaces as well as plain ones, here a no-break space and a
  // line separator.
  ForgotPasswordDialog* dialog = openForgotPassword(screen, " \u00A0ana@quorlen.demo\u2028 ");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->emailEntry().get_text(), "ana@quorlen.demo");
  dialog->sendButton().clicked();
  // Read before the loop runs again: the click itself marks the request as running and locks the
  // cancel button.
  EXPECT_TRUE(dialog->sending());
  EXPECT_FALSE(dialog->cancelButton().get_sensitive());
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(),
            "Se o e-mail estiver cadastrado, as instruções foram enviadas para sua caixa de entrada.");
  EXPECT_EQ(messenger().currentBackground(), ui::Color(0xFF10B981));
  EXPECT_EQ(ui::OverlayHost::of(screen)->modalCount(), 0u);
  const auto requests = backend.requests();
  // The body checked below is taken from the last recorded request, so the count confirms that a
  // recovery request was made at all.
  ASSERT_EQ(requestsTo("/auth/forgot-password"), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests.back().body)["email"], "ana@quorlen.demo");
}

TEST_F(LoginScreenTest, ForgotPasswordIgnoresABlankAddressAndShowsFailures) {
  LoginScreen& screen = open();
  ForgotPasswordDialog* dialog = openForgotPassword(screen, "   ");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->emailEntry().get_text(), "");
  // Typed into the dialog itself, past the trimming of the prefilled address, so this tests the
  // check made on sending.
  dialog->emailEntry().set_text("  ");
  dialog->sendButton().clicked();
  // Gives a request that was sent after all the time to reach the backend before the count is
  // expected to be zero.
  backend.roundTrip();
  EXPECT_FALSE(dialog->sending());
  EXPECT_EQ(requestsTo("/auth/forgot-password"), 0u);
  EXPECT_FALSE(messenger().isShowing());

  dialog->emailEntry().set_text("not-an-address");
  dialog->sendButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "Informe um e-mail válido.");
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  // A failure closes the dialog just as a success does; the message's text and colour tell them
  // apart.
  EXPECT_EQ(ui::OverlayHost::of(screen)->modalCount(), 0u);
}

TEST_F(LoginScreenTest, ForgotPasswordDialogGoesWithItsPage) {
  open();
  ui::Navigator& navigator = app->shell()->navigator();
  // Looked up from the navigator, not from a page, because the pages below are gone by the time
  // the modal count is read.
  auto* host = ui::OverlayHost::of(navigator);
  ASSERT_NE(host, nullptr);
  // Without a reply the request is still running when its page is popped, which is the state the
  // second round needs.
  backend.on("POST", "/auth/forgot-password", Reply::never());
  for (bool sending : {false, true}) {
    SCOPED_TRACE(sending ? "request running" : "idle");
    auto& route = navigator.push(std::make_unique<LoginScreen>(AppConfig::defaultConfig()));
    auto& screen = static_cast<LoginScreen&>(route.page());
    test::pumpPending();
    ForgotPasswordDialog* dialog = openForgotPassword(screen, "ana@quorlen.demo");
    ASSERT_NE(dialog, nullptr);
    if (sending) {
      dialog->sendButton().clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/auth/forgot-password") == 1; }));
      // The user cannot cancel now, so removing the page is what has to close the dialog.
      EXPECT_FALSE(dialog->cancelButton().get_sensitive());
    }
    navigator.pop();
    // The page is destroyed on the next idle; its dialog closes with it.
    ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 0; }));
    EXPECT_EQ(navigator.depth(), 1u);
  }
  // The abandoned request must not report anything. The single recorded request belongs to the
  // second round, since the first one never presses send.
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_EQ(requestsTo("/auth/forgot-password"), 1u);
}

// Every focusable control of `root` that is on screen, with its accessible
// role and name.
struct Control {
  Gtk::Widget* widget;
  AtkRole role;
  std::string name;
};
std::vector<Control> controlsOf(Gtk::Widget& root) {
  std::vector<Control> found;
  // A std::function, because a lambda held in an auto variable cannot call itself by name.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
    // Drawable means visible and mapped, so a control on a hidden or covered-up branch that is not
    // mapped is left out along with its children.
    if (!widget.get_is_drawable()) return;
    if (widget.get_can_focus() && (dynamic_cast<Gtk::Button*>(&widget) || dynamic_cast<Gtk::Entry*>(&widget))) {
      AtkObject* accessible = widget.get_accessible()->gobj();
      const char* name = atk_object_get_name(accessible);
      // The widget pointer is borrowed from the tree, so the result must not be used after the
      // page is destroyed.
      found.push_back({&widget, atk_object_get_role(accessible), name ? name : ""});
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) walk(*child);
    }
  };
  walk(root);
  return found;
}

TEST_F(LoginScreenTest, FieldsKeepAVisibleLabelThatIsAlsoTheirAccessibleName) {
  open();
  ui::Navigator& navigator = app->shell()->navigator();
  // Over another page, so the back arrow is there too.
  auto& route = navigator.push(std::make_unique<LoginScreen>(AppConfig::defaultConfig()));
  auto& screen = static_cast<LoginScreen&>(route.page());
  ASSERT_TRUE(test::pumpUntil([&] { return screen.backButton().get_visible(); }));
  screen.emailEntry().set_text("ana@quorlen.demo");
  screen.passwordEntry().set_text(kPassword);
  test::pumpPending();

  // Holds references to the live widgets, so the same table serves both languages and reads the
  // current text on each check.
  struct Field {
    Gtk::Entry& entry;
    Gtk::Label& label;
    AtkRole role;
    std::string pt, en;
  };
  const Field fields[] = {
      {screen.emailEntry(), screen.emailLabel(), ATK_ROLE_TEXT, "E-mail", "Email"},
      {screen.passwordEntry(), screen.passwordLabel(), ATK_ROLE_PASSWORD_TEXT, "Senha", "Password"},
  };
  auto check = [&](bool english) {
    for (const Field& f : fields) {
      const std::string expected = english ? f.en : f.pt;
      SCOPED_TRACE(expected);
      EXPECT_TRUE(f.label.get_is_drawable()) << "the label stays while the field holds text";
      EXPECT_EQ(f.label.get_text(), expected);
      // The mnemonic widget ties the label to its entry, so the visible text and the field belong
      // together for keyboard and assistive use.
      EXPECT_EQ(f.label.get_mnemonic_widget(), &f.entry);
      AtkObject* accessible = f.entry.get_accessible()->gobj();
      EXPECT_EQ(atk_object_get_role(accessible), f.role);
      EXPECT_STREQ(atk_object_get_name(accessible), expected.c_str());
    }
    const auto controls = controlsOf(screen);
    // A lower bound keeps the loop below from passing on a page where nothing, or too little, has
    // been drawn yet.
    EXPECT_GE(controls.size(), 9u);
    // A control without a name cannot be identified by it, so a failure prints the widget's type.
    for (const Control& c : controls) EXPECT_FALSE(c.name.empty()) << G_OBJECT_TYPE_NAME(c.widget->gobj());
  };
  check(false);

  // A language switch renames everything in place.
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(screen);
  ASSERT_NE(language, nullptr);
  async::detach(language->setLanguage("en"));
  // Waits for one label only. The full check follows without more pumping, so the other names must
  // have changed by then as well.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.emailLabel().get_text() == "Email"; }));
  check(true);
  EXPECT_EQ(screen.emailEntry().get_text(), "ana@quorlen.demo");
}

TEST_F(LoginScreenTest, OnlyTheRegisterWordIsAccentedAndBold) {
  LoginScreen& screen = open();
  Gtk::Label& prompt = screen.registerPromptLabel();
  Gtk::Label& action = screen.registerActionLabel();
  EXPECT_EQ(prompt.get_text(), "Ainda não tem conta?") << "trailing space removed";
  EXPECT_EQ(action.get_text(), "Cadastre-se");
  EXPECT_FALSE(prompt.get_use_markup());
  EXPECT_FALSE(action.get_use_markup());

  // The iterator starts at the first attribute range, so this gives the weight at the beginning of
  // the text. No attribute list or no weight attribute counts as normal. The list belongs to the
  // layout and is not freed here; the iterator is the caller's and has to be destroyed.
  auto weightOf = [](Gtk::Label& label) {
    auto layout = label.get_layout();
    PangoAttrList* attributes = pango_layout_get_attributes(layout->gobj());
    if (!attributes) return PANGO_WEIGHT_NORMAL;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    const auto value = weight ? static_cast<PangoWeight>(weight->value) : PANGO_WEIGHT_NORMAL;
    pango_attr_iterator_destroy(it);
    return value;
  };
  EXPECT_EQ(weightOf(action), PANGO_WEIGHT_BOLD);
  EXPECT_EQ(weightOf(prompt), PANGO_WEIGHT_NORMAL);

  // The accent is the theme's primary colour class, on the word alone.
  EXPECT_TRUE(action.get_style_context()->has_class("primary-text"));
  EXPECT_FALSE(prompt.get_style_context()->has_class("primary-text"));
  EXPECT_FALSE(screen.registerButton().get_style_context()->has_class("primary-text"));
}

// Changes a copy of the default fields, so pages built from the result differ from the default in
// the business model alone.
AppConfig configWithModel(AppBusinessModel model) {
  AppConfig::Fields fields = AppConfig::defaultConfig().fields();
  fields.businessModel = model;
  return AppConfig(fields);
}

TEST_F(LoginScreenTest, LanguageDialogSwitchesTheFormAtOnceAndKeepsTheTypedText) {
  LoginScreen& screen = open();
  EXPECT_TRUE(screen.languageChip().get_visible());
  EXPECT_EQ(screen.languageChipLabel().get_text(), "PT");
  EXPECT_EQ(screen.titleLabel().get_text(), "Bem-vindo!");
  screen.emailEntry().set_text("ana@quorlen.demo");

  screen.languageChip().clicked();
  test::pumpPending();
  auto* host = ui::OverlayHost::of(screen);
  auto* dialog = host ? dynamic_cast<LanguageDialog*>(host->topContent()) : nullptr;
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->optionButtons().size(), 4u);
  // Buttons and options share one order: index 0 is Portuguese, the current language, and index 3
  // is French, so clicking the fourth button must end in "fr".
  EXPECT_TRUE(dialog->optionButtons()[0]->get_style_context()->has_class("selected"));
  EXPECT_EQ(LanguageDialog::options()[3].name, std::string("Français"));
  dialog->optionButtons()[3]->clicked();

  ASSERT_TRUE(test::pumpUntil([&] { return screen.titleLabel().get_text() == "Bienvenue !"; })) << logs.joined();
  EXPECT_EQ(preferences().getString(LanguageProvider::kLanguageKey), "fr");
  EXPECT_EQ(screen.languageChipLabel().get_text(), "FR");
  EXPECT_EQ(screen.signInButton().get_label(), "SE CONNECTER");
  EXPECT_EQ(screen.emailEntry().get_text(), "ana@quorlen.demo");
  EXPECT_EQ(host->modalCount(), 0u);

  // Dismissing the dialog changes nothing. A choice would switch the
  // locale at once, before anything is awaited.
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(screen);
  ASSERT_NE(language, nullptr);
  int changes = 0;
  // Counting notifications also catches a switch away and back, which a comparison of the final
  // values would miss.
  auto listening = language->addListener([&] { ++changes; });
  screen.languageChip().clicked();
  test::pumpPending();
  ASSERT_EQ(host->modalCount(), 1u);
  ASSERT_NE(dynamic_cast<LanguageDialog*>(host->topContent()), nullptr);
  ui::pressKey(window, GDK_KEY_Escape);
  // Checked without pumping: the key press itself closes the dialog.
  EXPECT_EQ(host->modalCount(), 0u);
  EXPECT_EQ(language->locale().languageCode(), "fr");
  // Lets a delayed notification arrive before the count is expected to be zero.
  test::pumpPending();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(preferences().getString(LanguageProvider::kLanguageKey), "fr");
  EXPECT_EQ(screen.titleLabel().get_text(), "Bienvenue !");
  EXPECT_EQ(screen.languageChipLabel().get_text(), "FR");
}

TEST_F(LoginScreenTest, PageButtonsFollowTheTenantAndTheStack) {
  LoginScreen& home = open();
  ui::Navigator& navigator = app->shell()->navigator();
  EXPECT_FALSE(home.backButton().get_visible()) << "the first page cannot be closed";
  // Having a parent means the button is part of the page. The loop below uses the same test,
  // because for b2b it is taken out of the tree and not just hidden.
  EXPECT_TRUE(home.registerButton().get_parent() != nullptr);

  home.registerButton().clicked();
  // The new page is on top as soon as the click returns, so no pumping is needed here.
  auto* registration = dynamic_cast<RegisterScreen*>(&navigator.top()->page());
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(registration->config(), home.config());
  navigator.pop();
  home.offlineLibraryButton().clicked();
  EXPECT_NE(dynamic_cast<OfflineLibraryScreen*>(&navigator.top()->page()), nullptr);
  navigator.pop();
  test::pumpPending();

  for (auto model : {AppBusinessModel::b2b, AppBusinessModel::niche}) {
    auto& route = navigator.push(std::make_unique<LoginScreen>(configWithModel(model)));
    auto& screen = static_cast<LoginScreen&>(route.page());
    ASSERT_TRUE(test::pumpUntil([&] { return screen.backButton().get_visible(); }));
    // Of the two models, b2b loses the register button and niche keeps it; the drawable check
    // confirms that the kept one is also on screen.
    EXPECT_EQ(screen.registerButton().get_parent() != nullptr, model != AppBusinessModel::b2b);
    EXPECT_EQ(screen.registerButton().get_is_drawable(), model != AppBusinessModel::b2b);
    // The page closes itself through its arrow, which also brings the stack back to one page for
    // the next round.
    screen.backButton().clicked();
    EXPECT_EQ(navigator.depth(), 1u);
    test::pumpPending();
  }
}

TEST(LoginScreenAlone, WithoutTheAppAroundItTheFormIsPortugueseAndHasNoLanguageChip) {
  // Declared before the screen, so the screen is destroyed first and leaves the window while that
  // still exists.
  Gtk::Window window;
  LoginScreen screen(AppConfig::defaultConfig());
  window.add(screen);
  // show_all shows the children as well, so the chip and the arrow checked below have to stay
  // hidden in spite of it.
  window.show_all();
  test::pumpPending();
  EXPECT_EQ(screen.titleLabel().get_text(), "Bem-vindo!");
  EXPECT_EQ(screen.passwordLabel().get_text(), "Senha");
  EXPECT_FALSE(screen.languageChip().get_visible());
  EXPECT_FALSE(screen.backButton().get_visible());
}

class CorporateSignInTest : public LoginScreenTest {
 protected:
  // Null means that no portal is on top, whether the stack is empty or shows another page. That
  // makes it usable both as a wait condition and as proof that the portal closed.
  SsoWebViewScreen* portal() {
    auto* top = app->shell()->navigator().top();
    return top ? dynamic_cast<SsoWebViewScreen*>(&top->page()) : nullptr;
  }
  // The portal does not appear within the click, hence the wait. If it never comes, the failure is
  // recorded with the log and null is returned, so callers still assert on the result.
  SsoWebViewScreen* openPortal(LoginScreen& screen, const std::string& email) {
    screen.emailEntry().set_text(email);
    screen.ssoButton().clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return portal() != nullptr; })) << logs.joined();
    return portal();
  }
};

TEST_F(CorporateSignInTest, RefusalsBeforeThePortal) {
  struct Case {
    std::string email;
    std::optional<Reply> discovery;
    std::string shown;
    std::optional<ui::Color> background;
  };
  // A blank address is refused before anything is asked. For the second case the backend's own
  // answer applies, and a server error is treated like a company without SSO. A reply that enables
  // SSO but lacks the entry point is reported as an error of its own. Cases without a scripted
  // reply stand first, so that no override is in place when they run.
  const Case cases[] = {
      {"   ", std::nullopt, "Por favor, informe seu e-mail corporativo para identificar sua empresa.",
       ui::colors::amber},
      {"ana@quorlen.demo", std::nullopt, "Sua empresa não possui Single Sign-On (SSO) habilitado.",
       ui::colors::redAccent},
      {"x@acme.demo", Reply::json(500, {{"error", "down"}}), "Sua empresa não possui Single Sign-On (SSO) habilitado.",
       ui::colors::redAccent},
      {"x@acme.demo", Reply::json(200, {{"ssoEnabled", true}, {"companyId", "c"}}),
       "Erro no SSO: the SSO discovery reply has no text \"entryPoint\"", std::nullopt},
  };
  LoginScreen& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    messenger().clearSnackBars();
    if (c.discovery) backend.on("POST", "/auth/sso/discover", *c.discovery);
    // Requests add up over the cases, so the difference is what counts: 0 for the blank address, 1
    // for each of the others.
    const size_t before = requestsTo("/auth/sso/discover");
    screen.emailEntry().set_text(c.email);
    screen.ssoButton().clicked();
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messenger().currentText(), c.shown);
    EXPECT_EQ(messenger().currentBackground(), c.background);
    EXPECT_FALSE(screen.loading());
    EXPECT_EQ(requestsTo("/auth/sso/discover") - before, c.email == "   " ? 0u : 1u);
    EXPECT_EQ(portal(), nullptr);
  }
}

TEST_F(CorporateSignInTest, PortalSessionIsAdoptedAndTheRouterTakesTheWholeStack) {
  LoginScreen& screen = open();
  SsoWebViewScreen* page = openPortal(screen, "  bruno@acme.demo ");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(screen.loading()) << "the flag clears while the portal is open";
  // Read before the portal's button is pressed, while the discovery is still the last request.
  const auto discovery = nlohmann::json::parse(backend.requests().back().body);
  EXPECT_EQ(discovery["email"], "bruno@acme.demo");

  page->authenticateButton().clicked();
  // The adopted session may re-route the home router before the page hands
  // over; either way the router is the only page and shows the b2b home.
  ui::Navigator& navigator = app->shell()->navigator();
  // Finds the router either as the page itself or as the content of a HomePage, and gives null for
  // anything else.
  auto router = [&]() -> AuthWrapper* {
    Gtk::Widget* top = &navigator.top()->page();
    if (auto* home = dynamic_cast<HomePage*>(top)) top = home->content();
    return dynamic_cast<AuthWrapper*>(top);
  };
  ASSERT_TRUE(test::pumpUntil([&] {
    // The null check stands before the destination, because for a while the top page may still be
    // the portal or the sign-in page.
    return navigator.depth() == 1 && router() && router()->destination() == AuthWrapper::Destination::Profile;
  })) << logs.joined();
  auto hub = sl().get<services::AuthService>();
  ASSERT_TRUE(hub->isAuthenticated());
  EXPECT_EQ(hub->currentUser()->email(), "bruno@acme.demo");
  EXPECT_EQ(logs.joined().find(*hub->getToken()), std::string::npos);
}

TEST_F(CorporateSignInTest, ClosedPortalOrAnUnusableResultLeavesTheUserOnThePage) {
  LoginScreen& screen = open();
  SsoWebViewScreen* page = openPortal(screen, "bruno@acme.demo");
  ASSERT_NE(page, nullptr);
  page->closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return portal() == nullptr; }));
  // An exchange with the backend leaves time for a late error message before its absence is
  // checked.
  backend.roundTrip();
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_FALSE(screen.loading());

  // A portal reply without a token still closes the page; the sign-in reports it.
  backend.on("POST", "/auth/sso/callback", Reply::json(200, {{"user", {{"email", "bruno@acme.demo"}}}}));
  // The same sign-in page is used again, so a closed portal must leave it ready for another
  // attempt.
  page = openPortal(screen, "bruno@acme.demo");
  ASSERT_NE(page, nullptr);
  page->authenticateButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "Erro no SSO: the portal gave no session token");
  // The message appears on the sign-in page, with the portal already gone and nobody signed in.
  EXPECT_EQ(portal(), nullptr);
  EXPECT_FALSE(screen.loading());
  EXPECT_FALSE(sl().get<services::AuthService>()->isAuthenticated());
}

}  // namespace
}  // namespace quorlen::app
