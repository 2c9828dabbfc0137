/*
 * Starts the app on its sign-in page, opens the registration page through that page's button and
 * checks the message shown, the requests recorded by the backend and the page left on top of the
 * navigator. Each test types into the entries, presses the button and waits for a message or a
 * request before it looks at the result. Stored preferences and the tenant have to be set before
 * the app starts, because they decide which page comes up and which company the account is created
 * for. One test also checks the translated texts on their own, without a page.
 */
#include "app/account/register_screen.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/l10n_fallback.h"
#include "app/account/l10n_register_fallback.h"
#include "app/account/login_screen.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// The raw text put into the four entries, before the page strips any blanks from it.
struct Typed {
  std::string fullName;
  std::string username;
  std::string email;
  std::string password;
};

class RegisterScreenTest : public RootViewTest {
 protected:
  // The registration page opened from the sign-in page, the home of a
  // tenant's visitor (`tenantKey`: none for the public tenant).
  RegisterScreen& open(std::optional<std::string> tenantKey = std::nullopt) {
    // Both the onboarding flag and the tenant are stored before start(), so the app comes up on
    // the sign-in page and already knows its tenant.
    test::await(preferences().setBool("onboarding_completed", true));
    if (tenantKey) test::await(sl().get<services::AuthService>()->setTenant(*tenantKey));
    start();
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    auto* login = dynamic_cast<LoginScreen*>(homeScreen());
    // Throws because the function returns a reference, where ASSERT cannot be used. The exception
    // fails the test before a null pointer is followed.
    if (!login) throw std::runtime_error("the sign-in page is not the home page");
    login->registerButton().clicked();
    test::pumpPending();
    auto* screen = dynamic_cast<RegisterScreen*>(&navigator().top()->page());
    if (!screen) throw std::runtime_error("the sign-in page did not open the registration page");
    return *screen;
  }

  ui::Navigator& navigator() { return app->shell()->navigator(); }
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  // set_text replaces what an entry held, so the table tests can go through their cases on one
  // page without clearing it in between.
  void type(RegisterScreen& screen, const Typed& typed) {
    screen.fullNameEntry().set_text(typed.fullName);
    screen.usernameEntry().set_text(typed.username);
    screen.emailEntry().set_text(typed.email);
    screen.passwordEntry().set_text(typed.password);
  }

  // True at once if an earlier message is still up. Tests that press the button repeatedly clear
  // the messages before each turn.
  bool waitForMessage() {
    return test::pumpUntil([&] { return messenger().isShowing(); });
  }

  std::vector<test::RecordedRequest> registrations() const {
    std::vector<test::RecordedRequest> found;
    for (const auto& r : backend.requests()) {
      if (r.path == "/auth/register") found.push_back(r);
    }
    return found;
  }

  // A complete set of input, from which the table tests empty or blank what they are about.
  static Typed filled() { return {"Rita Alves", "rita", "rita@quorlen.demo", "segredo123"}; }
};

TEST_F(RegisterScreenTest, AnyEmptyFieldIsRefusedWithoutARequest) {
  struct Case {
    const char* empty;
    std::function<void(Typed&)> clear;
  };
  const std::vector<Case> cases = {
      {"full name", [](Typed& t) { t.fullName.clear(); }},
      {"user name", [](Typed& t) { t.username.clear(); }},
      {"e-mail", [](Typed& t) { t.email.clear(); }},
      {"password", [](Typed& t) { t.password.clear(); }},
      {"all", [](Typed& t) { t = {}; }},
  };
  RegisterScreen& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.empty);
    messenger().clearSnackBars();
    // A fresh copy for each case, so that a field emptied in one case is filled again in the next.
    Typed typed = filled();
    c.clear(typed);
    type(screen, typed);
    screen.registerButton().clicked();
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messenger().currentText(), "Por favor, preencha todos os campos");
    EXPECT_FALSE(screen.loading());
    EXPECT_EQ(&navigator().top()->page(), &screen);
  }
  // One round trip after the five refusals gives a wrongly sent request the chance to arrive
  // before the list is found empty.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_TRUE(registrations().empty());
}

TEST_F(RegisterScreenTest, AFieldOfBlanksIsSentEmptyAndTheBackendsRefusalIsShown) {
  struct Case {
    const char* field;
    std::function<void(Typed&)> blank;
    const char* sentKey;
    std::string refusal;
  };
  // The page tests for empty fields before it strips blanks, so these values pass its own check
  // and go out as "". No-break and ideographic spaces are stripped like ordinary ones. The refusal
  // is then the backend's: three blanks in the password arrive as no characters at all, short of
  // the six it asks for.
  const std::vector<Case> cases = {
      {"user name", [](Typed& t) { t.username = " \t "; }, "username", "Preencha todos os campos."},
      {"full name", [](Typed& t) { t.fullName = "\u00A0\u3000"; }, "fullName", "Preencha todos os campos."},
      {"password", [](Typed& t) { t.password = "   "; }, "password", "A senha deve ter pelo menos 6 caracteres."},
  };
  RegisterScreen& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    messenger().clearSnackBars();
    Typed typed = filled();
    c.blank(typed);
    type(screen, typed);
    // Requests from earlier cases stay recorded, so each case checks for exactly one more and
    // looks at the last.
    const size_t before = registrations().size();
    screen.registerButton().clicked();
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messenger().currentText(), c.refusal);
    ASSERT_EQ(registrations().size(), before + 1);
    // Looking up a missing key here yields null, which is not equal to an empty string, so the
    // check also fails if the page leaves the field out.
    EXPECT_EQ(nlohmann::json::parse(registrations().back().body)[c.sentKey], "");
    EXPECT_EQ(&navigator().top()->page(), &screen);
  }
}

TEST_F(RegisterScreenTest, CreatedAccountClosesThePageAndTheSignInPageAsksToSignIn) {
  RegisterScreen& screen = open("DEMO_NICHE_CHEF_KEY");
  // Pasted text brings no-break and ideographic spaces along.
  type(screen, {" Rita Alves\u00A0", "\trita ", "\u3000rita@chefclub.demo ", " segredo123\u2003"});
  screen.registerButton().clicked();
  // Checked straight after the click, before the main loop runs: the button must be gone at once
  // so that a second press cannot send a second registration.
  EXPECT_TRUE(screen.loading());
  EXPECT_FALSE(screen.registerButton().get_visible());
  ASSERT_TRUE(waitForMessage()) << logs.joined();
  EXPECT_EQ(messenger().currentText(), "Conta criada! Faça login.");
  // Depth 1 means that the registration page has been popped and the home page alone is left.
  ASSERT_TRUE(test::pumpUntil([&] { return navigator().depth() == 1; }));
  EXPECT_NE(dynamic_cast<LoginScreen*>(homeScreen()), nullptr);
  // The message stays over the sign-in page.
  EXPECT_EQ(messenger().currentText(), "Conta criada! Faça login.");

  ASSERT_EQ(registrations().size(), 1u);
  EXPECT_EQ(registrations()[0].method, "POST");
  // Objects of type ordered_json compare equal only with their keys in the same order, so this
  // fixes the order of the fields too. The blanks around each value are gone while the one inside
  // the name stays, and the company comes from the tenant set before the start.
  const nlohmann::ordered_json expected = {{"username", "rita"},           {"email", "rita@chefclub.demo"},
                                           {"password", "segredo123"},     {"fullName", "Rita Alves"},
                                           {"company_id", "company-chef"}, {"role", "user"}};
  EXPECT_EQ(nlohmann::ordered_json::parse(registrations()[0].body), expected);
  auto hub = sl().get<services::AuthService>();
  // Creating an account does not sign it in; that takes the separate login below.
  EXPECT_FALSE(hub->isAuthenticated());
  // The password was stored as sent: it signs in without the blanks.
  EXPECT_EQ(test::await(hub->login("rita@chefclub.demo", "segredo123")), std::nullopt);
  // The password must not turn up in the log, neither from the registration nor from the login.
  EXPECT_FALSE(logs.joined().find("segredo123") != std::string::npos);
}

TEST_F(RegisterScreenTest, AnAddressInUseShowsTheBackendsTextAndKeepsTheFields) {
  RegisterScreen& screen = open();
  const Typed typed{"Ana Outra", "ana2", "ana@quorlen.demo", "segredo123"};
  type(screen, typed);
  screen.registerButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "E-mail já cadastrado.");
  EXPECT_FALSE(screen.loading());
  EXPECT_TRUE(screen.registerButton().get_visible());
  EXPECT_EQ(&navigator().top()->page(), &screen);
  // A refusal leaves the form as it was, so the user can correct the address without typing the
  // rest again.
  EXPECT_EQ(screen.fullNameEntry().get_text(), typed.fullName);
  EXPECT_EQ(screen.usernameEntry().get_text(), typed.username);
  EXPECT_EQ(screen.emailEntry().get_text(), typed.email);
  EXPECT_EQ(screen.passwordEntry().get_text(), typed.password);
  EXPECT_FALSE(sl().get<services::AuthService>()->isAuthenticated());
}

TEST_F(RegisterScreenTest, APageClosedBeforeTheReplyShowsNothing) {
  RegisterScreen& screen = open();
  backend.on("POST", "/auth/register", Reply::never());
  type(screen, filled());
  const size_t before = backend.requestCount();
  screen.registerButton().clicked();
  // Makes sure the request is under way before the page closes; otherwise the late reply this test
  // is about might never come up.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  screen.loginLinkButton().clicked();
  ASSERT_EQ(navigator().depth(), 1u);
  // The late reply reports success, which on an open page would show a message and close it. Here
  // neither may happen: a second pop would hit the sign-in page, which is checked to be still
  // there.
  backend.answerHeld(Reply::json(201, {{"message", "ok"}}));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(messenger().isShowing()) << messenger().currentText();
  EXPECT_NE(dynamic_cast<LoginScreen*>(homeScreen()), nullptr);
}

TEST_F(RegisterScreenTest, BackAndTheSignInLinkCloseThePage) {
  // Pointers to the two accessors let both ways of leaving the page run through the same steps.
  for (auto close : {&RegisterScreen::backButton, &RegisterScreen::loginLinkButton}) {
    // Every turn starts the app anew through open(), so the services left by the previous one are
    // cleared first.
    resetLocator();
    RegisterScreen& screen = open();
    (screen.*close)().clicked();
    EXPECT_EQ(navigator().depth(), 1u);
    EXPECT_FALSE(messenger().isShowing());
  }
}

TEST_F(RegisterScreenTest, TextsFollowTheLanguageWithPortugueseWithoutLocalizations) {
  struct Case {
    const AppLocalizations* l10n;
    std::string title;
    std::string fillAll;
    std::string created;
    std::string login;
  };
  // Without localizations the Portuguese texts are used, so the first two cases expect the same
  // strings, one from the built-in fallback and one from the "pt" table.
  const std::vector<Case> cases = {
      {nullptr, "Criar Conta", "Por favor, preencha todos os campos", "Conta criada! Faça login.", "Faça Login"},
      {&lookupAppLocalizations(Locale("pt")), "Criar Conta", "Por favor, preencha todos os campos",
       "Conta criada! Faça login.", "Faça Login"},
      {&lookupAppLocalizations(Locale("en")), "Create Account", "Please fill in all fields",
       "Account created! Please log in.", "Log In"},
      {&lookupAppLocalizations(Locale("es")), "Crear Cuenta", "Por favor, complete todos los campos",
       "¡Cuenta creada! Por favor inicie sesión.", "Iniciar sesión"},
      {&lookupAppLocalizations(Locale("fr")), "Créer un compte", "Veuillez remplir tous les champs",
       "Compte créé ! Veuillez vous connecter.", "Se connecter"},
  };
  for (const auto& c : cases) {
    const L10nRegisterFallback texts(c.l10n);
    // Built from the same localizations as the registration texts, so that a shared label worded
    // differently on the two pages is noticed in each language.
    const L10nFallback login(c.l10n);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(texts.registerTitle(), c.title);
    EXPECT_EQ(texts.fillAllFieldsErr(), c.fillAll);
    EXPECT_EQ(texts.accountCreatedSuccess(), c.created);
    EXPECT_EQ(texts.loginBtnLink(), c.login);
    // Shared with the sign-in page.
    EXPECT_EQ(texts.emailLabel(), login.emailLabel());
    EXPECT_EQ(texts.passwordLabel(), login.passwordLabel());
    EXPECT_EQ(texts.registerBtn(), login.registerBtn());
  }
  EXPECT_EQ(L10nRegisterFallback(nullptr).alreadyHaveAccount(), "Já tem uma conta? ");
  EXPECT_EQ(L10nRegisterFallback(&lookupAppLocalizations(Locale("fr"))).usernameLabel(), "Nom d'utilisateur");

  // The open page follows a switch of language and keeps what was typed.
  RegisterScreen& screen = open();
  EXPECT_EQ(screen.titleLabel().get_text(), "Criar Conta");
  EXPECT_EQ(screen.registerButton().get_label(), "CADASTRE-SE");
  screen.fullNameEntry().set_text("Rita");
  // Switches the language through the app's own provider while the page is open. The page is
  // redrawn later from the main loop, hence the wait for the new title.
  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.titleLabel().get_text() == "Create Account"; }));
  EXPECT_EQ(screen.registerButton().get_label(), "REGISTER");
  EXPECT_EQ(screen.fullNameLabel().get_text(), "Full Name");
  // The name given to assistive technology has to change with the visible label, as it is set
  // apart from it.
  EXPECT_EQ(screen.fullNameEntry().get_accessible()->get_name(), "Full Name");
  EXPECT_EQ(screen.fullNameEntry().get_text(), "Rita");
  // Still the same page object: the switch updated it in place and did not open another.
  EXPECT_EQ(&navigator().top()->page(), &screen);
}

}  // namespace
}  // namespace quorlen::app
