/*
 * Exercises the console's security tab against a scripted backend: the SSO form, the SCIM token,
 * and what becomes of both once the tab is gone. Replies are registered with backend.on first;
 * openTab then signs in, loads the SSO config into the provider and only after that builds the
 * tab, so the form is filled from state already held. Results are read from the widgets, from the
 * snack bar of the shell's messenger and from the POST bodies the backend recorded. The token mask
 * is tested on its own, without the fixture.
 */
#include "app/console/security_settings_tab.h"

#include <string>

#include <gtest/gtest.h>

#include "app/core/locator/service_locator.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using SecurityJson = nlohmann::ordered_json;
using test::Reply;

// Every text a user or a screen reader could meet inside `widget`.
void collectSecurityTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  // The casts are tests in a row, not alternatives: a Gtk::Button is a Gtk::Container as well, so
  // its label is taken here and its children are still walked below. The same text may be
  // collected twice, which does no harm to a search for text that must be absent.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) texts.push_back(button->get_label());
  texts.push_back(widget.get_tooltip_text());
  if (auto accessible = widget.get_accessible()) texts.push_back(accessible->get_name());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectSecurityTexts(*child, texts);
  }
}

class SecurityTabTest : public ConsoleTest {
 protected:
  // Any special reply for GET /auth/sso/config must be registered before this call, since the
  // fetch is awaited before the tab is built. Ownership passes to show(), so the returned
  // reference must not be used once the tab's route has been popped.
  SecuritySettingsTab& openTab(const std::string& email = kManager) {
    signIn(email);
    test::await(provider().fetchSsoConfig());
    SecuritySettingsTab& tab = show(std::make_unique<SecuritySettingsTab>());
    test::pumpPending();
    return tab;
  }
  // Parses the recorded requests afresh on each call, so the result is a snapshot of that moment.
  // The method is checked because the config is read with GET on the same path.
  std::vector<SecurityJson> savedBodies() const {
    std::vector<SecurityJson> bodies;
    for (const auto& request : backend.requests()) {
      if (request.method == "POST" && request.path == "/auth/sso/config")
        bodies.push_back(SecurityJson::parse(request.body));
    }
    return bodies;
  }
  static std::string certText(SecuritySettingsTab& tab) { return tab.certificate().get_buffer()->get_text(); }
};

TEST(SecurityTokenMask, ShowsFourCharactersAtMost) {
  struct Case {
    std::string token;
    std::string masked;
  };
  const std::string bullets = "••••••••••••";
  // The boundary lies between eight and nine characters: "abcdefgh" gives bullets alone,
  // "abcdefghi" gives "abcd" and the bullets. The run of bullets is the same in each case, so the
  // mask does not tell how long the token is.
  for (const Case& c : std::vector<Case>{{"", bullets},
                                         {"abcdefgh", bullets},
                                         {"abcdefghi", "abcd" + bullets},
                                         {"scim_0123456789abcdef0123456789", "scim" + bullets}}) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(SecuritySettingsTab::maskToken(c.token), c.masked);
  }
}

TEST_F(SecurityTabTest, TheFormStartsFromTheHeldSettingsAndSwitchingOffSkipsTheChecks) {
  backend.on("GET", "/auth/sso/config",
             Reply::json(200, SecurityJson{{"ssoConfig",
                                            {{"enabled", true},
                                             {"providerType", "oidc"},
                                             {"entryPoint", "https://idp.acme/login"},
                                             {"issuer", "acme"},
                                             {"cert", "MIIB"}}}}));
  backend.on("POST", "/auth/sso/config", Reply::json(200, SecurityJson{{"ssoConfig", SecurityJson::object()}}));
  SecuritySettingsTab& tab = openTab();
  EXPECT_TRUE(tab.enabledSwitch().get_active());
  EXPECT_TRUE(tab.idpSection().get_visible());
  EXPECT_EQ(tab.protocol().get_active_id(), "oidc");
  EXPECT_EQ(tab.loginUrl().get_text(), "https://idp.acme/login");
  EXPECT_EQ(tab.issuer().get_text(), "acme");
  EXPECT_EQ(certText(tab), "MIIB");

  // The spaces around the URL must be gone from the saved body, and the issuer of three spaces
  // must arrive as "". With the switch off, that empty issuer does not stop the save.
  tab.loginUrl().set_text("  https://idp.acme/novo  ");
  tab.issuer().set_text("   ");
  tab.enabledSwitch().set_active(false);
  EXPECT_FALSE(tab.idpSection().get_visible());
  tab.saveButton().clicked();
  ASSERT_TRUE(snackShows("Configurações de SSO atualizadas!"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
  ASSERT_EQ(savedBodies().size(), 1u);
  // The values of the hidden section are still sent, so switching SSO off does not drop the
  // protocol, URL or certificate. An ordered_json object compares its keys in order, so this also
  // pins the order of the fields.
  EXPECT_EQ(savedBodies()[0], (SecurityJson{{"enabled", false},
                                            {"providerType", "oidc"},
                                            {"entryPoint", "https://idp.acme/novo"},
                                            {"issuer", ""},
                                            {"cert", "MIIB"}}));
}

TEST_F(SecurityTabTest, RequiredFieldsAreJudgedTrimmedOnlyAfterASave) {
  // The awaited fetch is not checked in openTab, so a failed one still yields a tab, only without
  // settings behind it.
  backend.on("GET", "/auth/sso/config", Reply::json(500, SecurityJson::object()));
  SecuritySettingsTab& tab = openTab();
  // No settings held: defaults.
  EXPECT_FALSE(tab.enabledSwitch().get_active());
  EXPECT_EQ(tab.protocol().get_active_id(), "saml2");
  tab.enabledSwitch().set_active(true);
  // Three spaces are text to the entry but empty once trimmed. The issuer and certificate are
  // filled, which leaves the login URL as the one field that can raise the message.
  tab.loginUrl().set_text("   ");
  tab.issuer().set_text("acme");
  tab.certificate().get_buffer()->set_text("MIIB");
  EXPECT_FALSE(shows(tab, "Campo obrigatório"));

  tab.saveButton().clicked();
  test::pumpPending();
  EXPECT_TRUE(shows(tab.idpSection(), "Campo obrigatório"));
  // Nothing visible marks a request that was not sent. The round trip gives a wrongly sent POST
  // time to be recorded before the list is read.
  backend.roundTrip();
  EXPECT_TRUE(savedBodies().empty());
  EXPECT_TRUE(tab.saveButton().get_sensitive());
  // After the refused save an edit alone clears the message; no second save is needed.
  tab.loginUrl().set_text("https://idp");
  EXPECT_FALSE(shows(tab.idpSection(), "Campo obrigatório"));
}

TEST_F(SecurityTabTest, TheTokenIsOnlyShownMaskedAndOnlyTheClipboardHoldsIt) {
  backend.on("POST", "/auth/sso/scim-token", Reply::json(200, SecurityJson{{"scimToken", "scim-7Qx2Lp9Vw4Rt8Ny3Kd6"}}));
  backend.on("GET", "/auth/sso/config", Reply::json(500, SecurityJson::object()));
  SecuritySettingsTab& tab = openTab();
  EXPECT_EQ(tab.tokenLabel().get_text(), "Nenhum token SCIM gerado");
  EXPECT_FALSE(tab.copyButton().get_visible());

  // The test backend makes a fresh random token each time.
  tab.generateButton().clicked();
  ASSERT_TRUE(snackShows("Novo token SCIM gerado!"));
  // The fake clock never ends a snack bar: the copy's one waits behind it.
  shell->messenger().hideCurrentSnackBar();
  ASSERT_TRUE(provider().ssoConfig() && provider().ssoConfig()->scimToken());
  const std::string token = *provider().ssoConfig()->scimToken();
  // With eight characters or fewer the mask has no prefix to compare, and with fewer than eight
  // the loop at the end would not run once, so the test would pass without looking for anything.
  ASSERT_GT(token.size(), 8u);
  ASSERT_TRUE(test::pumpUntil([&] { return tab.copyButton().get_visible(); }));
  EXPECT_EQ(tab.tokenLabel().get_text(), SecuritySettingsTab::maskToken(token));
  EXPECT_TRUE(shows(tab, "REGERAR TOKEN SCIM"));

  tab.copyButton().clicked();
  ASSERT_TRUE(snackShows("Token SCIM copiado para a área de transferência!"));
  EXPECT_EQ(test::await(sl().get<services::ClipboardService>()->getText()), token);

  std::vector<std::string> texts;
  collectSecurityTexts(tab, texts);
  // The whole window is searched too, because text such as a snack bar may sit outside the tab.
  collectSecurityTexts(window, texts);
  // Slides a window of eight characters over the token; a token of 24 characters gives 17 runs.
  // The mask reveals four characters at most, so a run of eight in a text or in the logs means
  // that more than the mask got out. Writing the bound as start + 8 avoids an unsigned
  // subtraction.
  for (size_t start = 0; start + 8 <= token.size(); ++start) {
    const std::string run = token.substr(start, 8);
    for (const std::string& text : texts) ASSERT_EQ(text.find(run), std::string::npos) << text;
    ASSERT_FALSE(logs.contains(run)) << run;
  }
}

// The save and the token belong to the console state, not the tab: a tab
// closed while the backend holds them still gets them done, silently.
TEST_F(SecurityTabTest, ASaveAndATokenOutliveTheirTab) {
  // Both requests stay open until answerHeld, so they are still in flight when the tab is closed.
  backend.on("POST", "/auth/sso/config", Reply::never());
  backend.on("POST", "/auth/sso/scim-token", Reply::never());
  SecuritySettingsTab& tab = openTab();
  // Switched off, the form skips its required-field checks, so the save goes out whatever the
  // fields hold.
  tab.enabledSwitch().set_active(false);
  tab.saveButton().clicked();
  tab.generateButton().clicked();
  // Both requests must have reached the backend before the pop; otherwise there might be nothing
  // held to answer.
  ASSERT_TRUE(
      test::pumpUntil([&] { return savedBodies().size() == 1 && requestsTo("POST", "/auth/sso/scim-token") == 1; }));
  shell->navigator().pop();
  test::pumpPending();

  // The one body answers both held requests, so it carries the key that each of them needs.
  backend.answerHeld(Reply::json(200, SecurityJson{{"ssoConfig", {{"enabled", false}, {"issuer", "depois"}}},
                                                   {"scimToken", "scim_0123456789abcdef"}}));
  ASSERT_TRUE(test::pumpUntil([&] {
    // Neither "depois" nor this token occurs in an earlier reply set by this test, so finding both
    // shows that the two answers were applied after the tab had closed.
    const auto& config = provider().ssoConfig();
    return config && config->issuer() == "depois" && config->scimToken() == "scim_0123456789abcdef";
  })) << logs.joined();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(SecurityTabTest, ARefusedSaveShowsTheFailure) {
  backend.on("POST", "/auth/sso/config", Reply::json(403, SecurityJson{{"error", "Acesso negado"}}));
  SecuritySettingsTab& tab = openTab("bruno@acme.demo");
  tab.saveButton().clicked();
  // The message is the tab's own fixed text, not the "Acesso negado" of the reply.
  ASSERT_TRUE(snackShows("Erro ao atualizar configurações de SSO."));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
}

}  // namespace
}  // namespace quorlen::app
