/*
 * Drives the corporate sign-in page through its own widgets against an HTTP test backend, checking
 * what one click sends and how the page ends. The fixture pushes the page over a "home" label and
 * keeps the pending result in a task. A success or a close completes that task and returns the
 * navigator to depth 1; a refusal leaves the page at depth 2 with an error text. Replies arrive
 * asynchronously, so tests pump the UI loop between a click and the checks that depend on the
 * answer.
 */
#include "app/account/sso_web_view_screen.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/ui/navigation/navigator.h"
#include "tests/backend/sample_data.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;

constexpr const char* kEntryPoint = "https://login.acme.demo/sso/saml";
// Serves both as the route to script and as the recorded path to compare with, so it holds the
// path alone, without the backend's base URL.
constexpr const char* kCallback = "/auth/sso/callback";

// Walks the tree depth first and ignores visibility, so a hidden label is collected too. A text
// found here is proven to exist in the page, not to be on screen.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectLabels(*child, texts);
  }
}

// The portal page pushed for its result over a bare navigator, against the
// demo backend; nothing else of the app runs.
class SsoWebViewScreenTest : public RootViewTest {
 protected:
  // The label is the page beneath: it gives depth 1 before open() and depth 2 while the sign-in
  // page is up, the two values the tests compare with.
  SsoWebViewScreenTest() {
    navigator.push(std::make_unique<Gtk::Label>("home"));
    window.add(navigator);
    window.show_all();
  }
  // The navigator is a member of this class, so it is destroyed before anything the base fixture
  // owns. It is taken out of the window here, while both still exist.
  ~SsoWebViewScreenTest() override {
    result.reset();
    window.remove();
  }

  SsoWebViewScreen& open(std::string email = "bruno@acme.demo", std::string companyId = "company-acme",
                         std::string appName = "Acme Academy", std::string entryPoint = kEntryPoint) {
    auto page = std::make_unique<SsoWebViewScreen>(std::move(entryPoint), std::move(companyId), std::move(email),
                                                   std::move(appName));
    // Taken before ownership moves to the navigator. Moving the pointer leaves the object where it
    // is, so the reference holds for as long as the navigator keeps the page, and must not be used
    // once it has closed.
    SsoWebViewScreen& screen = *page;
    ui::RouteSettings settings;
    settings.name = "SsoWebViewScreen";
    // Replaces the task of an earlier open(), so in tests that loop, result and closed() speak of
    // the latest page only.
    result.emplace(navigator.pushForResult<json>(std::move(page), std::move(settings)));
    test::pumpPending();
    return screen;
  }

  // Clicks the button and waits for the attempt to end on the page.
  void attempt(SsoWebViewScreen& screen) {
    screen.authenticateButton().clicked();
    // No pumping comes before these checks: the click itself must enter the loading state and hide
    // both the button and the error left by an earlier attempt.
    EXPECT_TRUE(screen.loading());
    EXPECT_FALSE(screen.authenticateButton().get_visible());
    EXPECT_FALSE(screen.errorLabel().get_visible());
    // A failed assertion returns from this helper only; the calling test goes on with its own
    // checks. The page must survive the attempt, because loading() is read on every turn of the
    // wait.
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.loading(); })) << logs.joined();
  }

  size_t callbackRequests() const {
    size_t count = 0;
    // The comparison adds 1 or 0. Only the path is compared, so other calls such as "/auth/me" do
    // not count.
    for (const auto& r : backend.requests()) count += r.path == kCallback;
    return count;
  }

  // False before the first open(). A page closed without a session is done as well, so the task's
  // value has to be read to tell the two endings apart.
  bool closed() const { return result && result->done(); }

  ui::Navigator navigator;
  // The outer optional is empty until a page is opened; the inner one is empty when the page
  // closed without a session.
  std::optional<async::Task<std::optional<json>>> result;
};

TEST_F(SsoWebViewScreenTest, SuccessClosesWithTheSession) {
  struct Case {
    const char* name;
    std::optional<Reply> scripted;  // none: the demo identity provider answers
    json token;
    std::optional<std::string> userEmail;
  };
  // A 200 reply with an empty object still closes the page as a success: the session has a value,
  // but its token and user are null.
  const Case cases[] = {
      {"demo provider", std::nullopt, "demo-token-b2b-user", "bruno@acme.demo"},
      {"reply without members", Reply::json(200, json::object()), nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that exactly one recorded request can be expected
    // below. The sample data has to be installed again after it, and the scripted reply comes last
    // to take the callback route over.
    backend.reset();
    test::installSampleData(backend);
    if (c.scripted) backend.on("POST", kCallback, *c.scripted);
    // Sent as given: the provider, not the app, decides what matches.
    SsoWebViewScreen& screen = open(" bruno@acme.demo", "company-acme");
    screen.authenticateButton().clicked();
    EXPECT_TRUE(screen.loading());
    // Waits on the task rather than on screen.loading(), as the page may be gone once it has
    // closed.
    ASSERT_TRUE(test::pumpUntil([&] { return closed(); })) << logs.joined();
    std::optional<json> session = result->result();
    ASSERT_TRUE(session.has_value());
    // Indexing a non-const json with a missing key yields null, so this check treats an absent
    // token and a null one alike.
    EXPECT_EQ((*session)["token"], c.token);
    if (c.userEmail)
      EXPECT_EQ((*session)["user"]["email"], *c.userEmail);
    else
      EXPECT_TRUE((*session)["user"].is_null());
    EXPECT_EQ(navigator.depth(), 1u);

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests.front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, kCallback);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The request is sent without credentials, since there is no session before the sign-in.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
    // Compared as raw text, which fixes the member order and the leading space of the address;
    // parsing the body would hide the first.
    EXPECT_EQ(sent.body, R"({"email":" bruno@acme.demo","company_id":"company-acme"})");
    // The token may be handed to the caller but must not appear in the log.
    EXPECT_EQ(logs.joined().find("demo-token-"), std::string::npos);
  }
}

TEST_F(SsoWebViewScreenTest, TheIdentityProviderDecidesWhetherThePageSignsIn) {
  struct Case {
    std::string email, companyId;
    std::string refusal;  // empty: the provider accepts
  };
  const Case cases[] = {
      {"ana@quorlen.demo", "default", "Usuário não encontrado no provedor de identidade."},
      {"carla@acme.demo", "company-chef", "Usuário não encontrado no provedor de identidade."},
      {"ghost@acme.demo", "company-acme", "Usuário não encontrado no provedor de identidade."},
      {"carla@acme.demo", "company-acme", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + " " + c.companyId);
    SsoWebViewScreen& screen = open(c.email, c.companyId);
    screen.authenticateButton().clicked();
    // The order matters: once closed() is true the page is not touched, and loading() is read only
    // while it is still up.
    ASSERT_TRUE(test::pumpUntil([&] { return closed() || !screen.loading(); })) << logs.joined();
    if (!c.refusal.empty()) {
      EXPECT_FALSE(closed());
      EXPECT_EQ(navigator.depth(), 2u) << "a refused page stays for another attempt";
      EXPECT_EQ(screen.errorLabel().get_text(), c.refusal);
      EXPECT_TRUE(screen.authenticateButton().get_visible());
      // Popping from outside also completes the task, with no value, and brings the depth back to
      // 1 for the next case.
      navigator.pop();
      ASSERT_TRUE(closed());
      EXPECT_EQ(result->result(), std::nullopt);
      test::pumpPending();
      continue;
    }
    EXPECT_EQ(navigator.depth(), 1u);
    std::optional<json> session = result->result();
    ASSERT_TRUE(session.has_value());
    // Checked before the conversion to std::string below, which throws on a json value of another
    // type.
    ASSERT_TRUE((*session)["token"].is_string());
    EXPECT_EQ((*session)["user"]["email"], "carla@acme.demo");

    // What the sign-in page does with the result: the session it adopts is
    // a live one for that user.
    auto hub = sl().get<services::AuthService>();
    std::string token = (*session)["token"];
    json user = (*session)["user"];
    test::await(hub->ssoLoginSuccess(token, user));
    ASSERT_TRUE(hub->isAuthenticated());
    EXPECT_EQ(hub->currentUser()->email(), "carla@acme.demo");
    // A separate client with a hand-made header: the 200 shows that the backend accepts the token
    // the service now holds, whatever the service believes about itself.
    http::Client client;
    http::Request me("GET", backend.baseUrl() + "/auth/me");
    me.addHeader("Authorization", "Bearer " + *hub->getToken());
    http::Response profile = test::await(client.send(std::move(me)));
    ASSERT_EQ(profile.status(), 200);
    EXPECT_EQ(profile.jsonObject()["email"], "carla@acme.demo");
  }
  // Four cases, four requests: refused pairs are sent as well, so the page does not filter them by
  // itself.
  EXPECT_EQ(callbackRequests(), std::size(cases));
}

TEST_F(SsoWebViewScreenTest, RefusalsAndFailuresShowTheirTextAndAllowAnotherAttempt) {
  struct Case {
    Reply reply;
    std::string shown;  // a text ending in "…" is a prefix
  };
  // A string under "error" is shown as it came. With that member absent or null, a fixed text is
  // used. A non-JSON body, an array, a number under "error" or invalid UTF-8 ends in the network
  // error text, even when the status is 200.
  const Case cases[] = {
      {Reply::json(401, {{"error", "Conta <b>bloqueada</b> & suspensa"}}), "Conta <b>bloqueada</b> & suspensa"},
      {Reply::json(403, {{"message", "no"}}), "Falha ao autenticar no portal corporativo."},
      {Reply::json(403, {{"error", nullptr}}), "Falha ao autenticar no portal corporativo."},
      {Reply::text(500, "<html><body>Bad gateway</body></html>", "text/html"), "Erro de rede: …"},
      {Reply::json(200, json::array({1, 2})), "Erro de rede: …"},
      {Reply::json(400, {{"error", 42}}), "Erro de rede: …"},
      {Reply::bytes(401, "{\"error\":\"\xff\xfe\"}", "application/json"), "Erro de rede: …"},
  };
  // One page serves all the cases, so from the second on each attempt starts with an old error
  // visible and attempt() checks that it goes away.
  SsoWebViewScreen& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    backend.on("POST", kCallback, c.reply);
    attempt(screen);
    const std::string shown = screen.errorLabel().get_text();
    const std::string ellipsis = "…";
    if (c.shown.ends_with(ellipsis)) {
      // The ellipsis takes three bytes in UTF-8, hence its size() rather than 1. "Erro de rede: …"
      // leaves the prefix "Erro de rede: ", and the shown text must be longer than that, so some
      // detail follows it.
      const std::string prefix = c.shown.substr(0, c.shown.size() - ellipsis.size());
      EXPECT_TRUE(shown.starts_with(prefix)) << shown;
      EXPECT_GT(shown.size(), prefix.size());
    } else {
      EXPECT_EQ(shown, c.shown);
    }
    // With markup on, the "<b>" of the first case would be taken as formatting instead of shown.
    EXPECT_FALSE(screen.errorLabel().get_use_markup());
    EXPECT_TRUE(screen.errorLabel().get_visible());
    EXPECT_TRUE(screen.authenticateButton().get_visible());
    EXPECT_FALSE(closed());
  }
  EXPECT_EQ(callbackRequests(), std::size(cases));
  EXPECT_EQ(navigator.depth(), 2u);
}

TEST_F(SsoWebViewScreenTest, RefusedConnectionShowsANetworkErrorEachTime) {
  std::optional<test::TestBackend> gone;
  // A backend is started only to learn an address and then destroyed, leaving a URL where nothing
  // listens.
  gone.emplace();
  const std::string url = gone->baseUrl();
  gone.reset();
  // The address is set before the locator is reset, and the page opens after both, so it works
  // with the dead address.
  DotEnv::instance().reset({{"API_BASE_URL", url}});
  resetLocator();
  SsoWebViewScreen& screen = open();
  attempt(screen);
  const std::string first = screen.errorLabel().get_text();
  EXPECT_TRUE(first.starts_with("Erro de rede: ")) << first;
  EXPECT_GT(first.size(), std::string("Erro de rede: ").size());
  attempt(screen);
  // The same failure gives the same text again: the message is replaced, not appended to.
  EXPECT_EQ(screen.errorLabel().get_text(), first);
  EXPECT_TRUE(screen.authenticateButton().get_visible());
  EXPECT_FALSE(closed());
}

TEST_F(SsoWebViewScreenTest, CloseButtonPopsWithoutAResult) {
  // The button itself, then Escape, which goes through it: the page's one
  // way back, with no back bar of the navigator's over it.
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "Escape" : "button");
    SsoWebViewScreen& screen = open();
    test::pumpPending();
    EXPECT_FALSE(navigator.backBarShown());
    EXPECT_EQ(screen.closeButton().get_tooltip_text(), "Cancelar");
    if (key) {
      EXPECT_TRUE(navigator.goBack());
    } else {
      screen.closeButton().clicked();
    }
    ASSERT_TRUE(closed());
    // No value at all, unlike the successful reply without members, which gives a session with
    // null fields.
    EXPECT_EQ(result->result(), std::nullopt);
    EXPECT_EQ(navigator.depth(), 1u);
    test::pumpPending();
  }
  EXPECT_EQ(callbackRequests(), 0u);
}

TEST_F(SsoWebViewScreenTest, ClosingDuringTheRequestDropsTheLateReply) {
  json session;
  session["token"] = "late-token";
  session["user"] = json::object();
  backend.on("POST", kCallback, Reply::never());
  SsoWebViewScreen& screen = open();
  screen.authenticateButton().clicked();
  // The request must have reached the backend before the page closes; otherwise there might be no
  // held request to answer later.
  ASSERT_TRUE(backend.waitForRequests(1));
  screen.closeButton().clicked();
  ASSERT_TRUE(closed());
  EXPECT_EQ(result->result(), std::nullopt);
  // The reply comes after the page has closed.
  backend.answerHeld(Reply::json(200, session));
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == 1u; }));
  backend.roundTrip();
  // Depth is checked a second time, after the late answer: it must not pop the page beneath.
  EXPECT_EQ(navigator.depth(), 1u);
  EXPECT_EQ(callbackRequests(), 1u);
  EXPECT_EQ(logs.joined().find("late-token"), std::string::npos);
}

TEST_F(SsoWebViewScreenTest, PageShowsItsTextsPlainAndALongAddressOnOneLine) {
  // Starts at 33 characters and grows by 22 a turn; 26 turns give 605, far more than fits on one
  // line of the window.
  std::string longAddress = "https://login.acme.demo/sso/saml?";
  while (longAddress.size() < 600) longAddress += "RelayState=abcdefghij&";
  SsoWebViewScreen& screen = open("ana+<i>x</i>@acme.demo", "company-<b>acme</b>", "Acme & Filhos", longAddress);
  test::pumpPending();

  std::vector<std::string> texts;
  collectLabels(screen, texts);
  for (const char* expected : {"Portal de Login Único (SSO)", "Autenticação gerenciada pelo seu Provedor de Identidade",
                               "Organização", "Acme & Filhos", "ID da Empresa", "company-<b>acme</b>",
                               "E-mail Corporativo", "ana+<i>x</i>@acme.demo", "AUTENTICAR COLABORADOR",
                               "Esta é uma conexão segura. Seus dados estão protegidos por criptografia de ponta."}) {
    // The tag-like parts are expected intact. A label that parsed them as markup would return its
    // text without the tags and not be found.
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  }
  EXPECT_FALSE(screen.errorLabel().get_visible());
  // Under load the first layout may come after the pending events.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.authenticateButton().get_allocated_height() > 1; }));
  EXPECT_GE(screen.authenticateButton().get_allocated_height(), 50);

  Gtk::Label& address = screen.addressLabel();
  // The label keeps the full address even when it is cut on screen, so the shortening has to be
  // read from the layout below.
  EXPECT_EQ(address.get_text(), longAddress);
  EXPECT_EQ(address.get_ellipsize(), Pango::ELLIPSIZE_END);
  EXPECT_TRUE(address.get_single_line_mode());
  EXPECT_TRUE(address.get_layout()->is_ellipsized());
  // The long address must not widen the window; ellipsizing is what lets the label be narrower
  // than its text.
  EXPECT_LE(window.get_allocated_width(), 800);

  // Refreshing keeps the address, starts no attempt and sends nothing: the request count is still
  // zero at the end.
  screen.refreshButton().clicked();
  test::pumpPending();
  EXPECT_EQ(address.get_text(), longAddress);
  EXPECT_FALSE(screen.loading());
  EXPECT_TRUE(screen.authenticateButton().get_visible());
  EXPECT_EQ(navigator.depth(), 2u);
  EXPECT_EQ(backend.requestCount(), 0u);
}

}  // namespace
}  // namespace quorlen::app
