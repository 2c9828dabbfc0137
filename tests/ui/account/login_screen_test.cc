#include "app/account/login_screen.h"

#include "app/account/forgot_password_dialog.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/root/auth_wrapper.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

class LoginScreenTest : public RootViewTest {
 protected:
  // The sign-in page as the session router's home, with nobody signed in.
  LoginScreen& open() {
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    auto* screen = dynamic_cast<LoginScreen*>(homeScreen());
    EXPECT_NE(screen, nullptr);
    return *screen;
  }

  ui::Messenger& messenger() { return app->shell()->messenger(); }

  void signIn(LoginScreen& screen, const std::string& email, const std::string& password) {
    screen.emailEntry().set_text(email);
    screen.passwordEntry().set_text(password);
    screen.signInButton().clicked();
  }

  bool waitForMessage() {
    return test::pumpUntil([&] { return messenger().isShowing(); });
  }

  size_t requestsTo(const std::string& path) const {
    size_t count = 0;
    for (const auto& r : backend.requests()) count += r.path == path;
    return count;
  }
  size_t loginRequests() const { return requestsTo("/auth/login"); }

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
  test::pumpPending();
  EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(LoginScreenTest, RefusalsPickTheirMessage) {
  struct Case {
    Reply reply;
    std::string shown;
    std::optional<ui::Color> background;
  };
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
    messenger().clearSnackBars();
    backend.on("POST", "/auth/login", c.reply);
    signIn(screen, "  ana@quorlen.demo ", "  secret ");
    EXPECT_TRUE(screen.loading());
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messenger().currentText(), c.shown);
    EXPECT_EQ(messenger().currentBackground(), c.background);
    EXPECT_FALSE(screen.loading());
  }
  const auto requests = backend.requests();
  ASSERT_FALSE(requests.empty());
  const auto body = nlohmann::json::parse(requests.back().body);
  EXPECT_EQ(body["email"], "ana@quorlen.demo");
  EXPECT_EQ(body["password"], "secret");
  EXPECT_FALSE(sl().get<services::AuthService>()->isAuthenticated());
}

TEST_F(LoginScreenTest, RefusedConnectionShowsTheConnectionError) {
  std::optional<test::TestBackend> gone;
  gone.emplace();
  const std::string url = gone->baseUrl();
  gone.reset();
  DotEnv::instance().reset({{"API_BASE_URL", url}});
  resetLocator();
  test::await(preferences().setBool("onboarding_completed", true));
  start();
  // The public tenant's discovery gives up after its waits; the default
  // configuration opens.
  ASSERT_TRUE(test::pumpUntil([&] {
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
  const Case cases[] = {
      {"ana@quorlen.demo", AuthWrapper::Destination::Feed},
      {"bruno@acme.demo", AuthWrapper::Destination::Profile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    resetLocator();
    LoginScreen& screen = open();
    ui::Navigator& navigator = app->shell()->navigator();
    signIn(screen, c.email, kPassword);
    ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<AuthWrapper*>(&navigator.top()->page()) != nullptr; }))
        << logs.joined();
    EXPECT_EQ(navigator.depth(), 1u);
    EXPECT_EQ(static_cast<AuthWrapper&>(navigator.top()->page()).destination(), c.destination);
    EXPECT_TRUE(sl().get<services::AuthService>()->isAuthenticated());
    EXPECT_FALSE(logs.joined().find(*sl().get<services::AuthService>()->getToken()) != std::string::npos);
  }
}

TEST_F(LoginScreenTest, SignInOverAnotherPageRemovesItToo) {
  LoginScreen& home = open();
  (void)home;
  ui::Navigator& navigator = app->shell()->navigator();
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
  ForgotPasswordDialog* dialog = openForgotPassword(screen, "  ana@quorlen.demo  ");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->emailEntry().get_text(), "ana@quorlen.demo");
  dialog->sendButton().clicked();
  EXPECT_TRUE(dialog->sending());
  EXPECT_FALSE(dialog->cancelButton().get_sensitive());
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(),
            "Se o e-mail estiver cadastrado, as instruções foram enviadas para sua caixa de entrada.");
  EXPECT_EQ(messenger().currentBackground(), ui::Color(0xFF10B981));
  EXPECT_EQ(ui::OverlayHost::of(screen)->modalCount(), 0u);
  const auto requests = backend.requests();
  ASSERT_EQ(requestsTo("/auth/forgot-password"), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests.back().body)["email"], "ana@quorlen.demo");
}

TEST_F(LoginScreenTest, ForgotPasswordIgnoresABlankAddressAndShowsFailures) {
  LoginScreen& screen = open();
  ForgotPasswordDialog* dialog = openForgotPassword(screen, "   ");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->emailEntry().get_text(), "");
  dialog->emailEntry().set_text("  ");
  dialog->sendButton().clicked();
  test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(dialog->sending());
  EXPECT_EQ(requestsTo("/auth/forgot-password"), 0u);
  EXPECT_FALSE(messenger().isShowing());

  dialog->emailEntry().set_text("not-an-address");
  dialog->sendButton().clicked();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messenger().currentText(), "Informe um e-mail válido.");
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  EXPECT_EQ(ui::OverlayHost::of(screen)->modalCount(), 0u);
}

}  // namespace
}  // namespace quorlen::app
