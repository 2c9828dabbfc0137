/*
 * Drives the operator dashboard's companies view, with its limits editor, audit dialog and tenant
 * simulation, against a scripted backend. The helpers build on each other: open the dashboard and
 * wait for the load, wait for a row's card, click its edit button, then find the dialog on the top
 * page's overlay. The companies array is what the backend serves, so tests change it before
 * opening or reloading the view. Results are read from the widgets, the recorded requests and the
 * session's API key.
 */
#include <gtkmm/entry.h>

#include "app/console/companies_usage_tab.h"
#include "app/console/company_limits_dialog.h"
#include "app/console/company_usage_card.h"
#include "app/console/health_tab.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/operators/operators_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::ordered_json;
using test::Reply;

services::AuthService& session() { return *sl().get<services::AuthService>(); }

class CompaniesTest : public OperatorsTest {
 protected:
  // Waits for the end of loading, not for success: a failed load returns too, so a test that
  // depends on the list checks the state itself.
  CompaniesUsageTab& openCompanies() {
    GlobalUsageDashboard& dashboard = openDashboard(0, false);
    CompaniesUsageTab* tab = dashboard.companiesTab();
    EXPECT_TRUE(test::pumpUntil([&] { return tab->state() != CompaniesUsageTab::State::Loading; }));
    return *tab;
  }
  // The list makes cards only for rows near the view, so a row may have no card yet even though
  // its data is loaded. The index is the position in the companies array.
  CompanyUsageCard& card(CompaniesUsageTab& tab, std::size_t index) {
    EXPECT_TRUE(test::pumpUntil([&] { return tab.cardAt(index) != nullptr; }));
    return *tab.cardAt(index);
  }
  // Gives null when there is no page, no overlay host, or something else on top. That lets it
  // serve both as a polling condition and as a check that the same dialog is still open.
  CompanyLimitsDialog* limitsDialog() {
    auto* host = topPage() ? ui::OverlayHost::of(*topPage()) : nullptr;
    return host ? dynamic_cast<CompanyLimitsDialog*>(host->topContent()) : nullptr;
  }
  CompanyLimitsDialog& openEditor(CompaniesUsageTab& tab, std::size_t index) {
    card(tab, index).editButton().clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return limitsDialog() != nullptr; }));
    return *limitsDialog();
  }
};

TEST_F(CompaniesTest, RequestsByModeAndTheSpinnerFromTheFirstFrame) {
  // The tab and standalone fields go to the constructor; companies and health say which views must
  // then exist. Embedded, only the chosen view is made, while standalone makes both whichever tab
  // is selected.
  struct Case {
    const char* name;
    int tab;
    bool standalone;
    bool companies;
    bool health;
  } cases[] = {{"embedded companies", 0, false, true, false},
               {"embedded health", 1, false, false, true},
               {"standalone", 1, true, true, true}};
  signIn(kOperator);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend's record is not cleared between cases, so each one counts from its own starting
    // point.
    const std::size_t before = backend.requestCount();
    auto made = std::make_unique<GlobalUsageDashboard>(c.tab, c.standalone);
    // Each view is loading from the start, before its page is even shown.
    EXPECT_EQ(made->companiesTab() != nullptr, c.companies);
    EXPECT_EQ(made->healthTab() != nullptr, c.health);
    if (c.companies) {
      EXPECT_EQ(made->companiesTab()->state(), CompaniesUsageTab::State::Loading);
    }
    if (c.health) {
      EXPECT_EQ(made->healthTab()->state(), HealthTab::State::Loading);
    }
    GlobalUsageDashboard& dashboard = show(std::move(made));
    // The companies view costs one request and the health view three, so the cases expect 1, 3 and
    // 4.
    const std::size_t expected = (c.companies ? 1 : 0) + (c.health ? 3 : 0);
    auto operatorRequests = [&] {
      std::vector<test::RecordedRequest> found;
      const auto requests = backend.requests();
      for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].path.rfind("/health/", 0) == 0 || requests[i].path == "/api/admin/companies/usage")
          found.push_back(requests[i]);
      return found;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return operatorRequests().size() >= expected; }));
    // The wait above accepts any surplus. One more round trip lets late requests arrive before the
    // exact count is compared.
    backend.roundTrip();
    const auto fresh = operatorRequests();
    ASSERT_EQ(fresh.size(), expected);
    for (const auto& request : fresh) {
      SCOPED_TRACE(request.path);
      EXPECT_FALSE(request.header("x-api-key"));
      // The readiness probe goes out without a content type or credentials; the other requests
      // carry both.
      if (request.path == "/health/ready") {
        EXPECT_FALSE(request.header("Content-Type"));
        EXPECT_FALSE(request.header("Authorization"));
      } else {
        EXPECT_EQ(request.header("Content-Type"), std::optional<std::string>("application/json"));
        // A missing header becomes an empty string, which fails the prefix test like any other
        // wrong value.
        EXPECT_EQ(request.header("Authorization").value_or("").rfind("Bearer ", 0), 0u);
      }
      if (request.path == "/health/timeseries") {
        EXPECT_EQ(request.queryValue("window"), std::optional<std::string>("24h"));
      }
    }
    if (c.standalone) {
      // The title bar's refresh starts both loads again.
      ASSERT_NE(dashboard.refreshButton(), nullptr);
      EXPECT_EQ(dashboard.titleLabel().get_text(), "Dashboard Global");
      EXPECT_EQ(dashboard.tabs()->get_current_page(), 1);
      dashboard.refreshButton()->clicked();
      // The filter still counts from the start of this case, so 4 first requests and 4 from the
      // refresh make 8.
      ASSERT_TRUE(test::pumpUntil([&] { return operatorRequests().size() == 2 * expected; }));
    }
    shell->navigator().pop();
    // Runs the work queued by the pop before the next case takes its starting count.
    test::pumpPending();
  }
}

TEST_F(CompaniesTest, CardsAreMadeNearTheViewAndFailuresReplaceTheList) {
  companies = ordered_json::array();
  for (int i = 0; i < 300; ++i)
    companies.push_back({{"company_id", "c" + std::to_string(i)},
                         {"appName", "Empresa " + std::to_string(i)},
                         {"apiKey", "KEY_SECRET_" + std::to_string(i)}});
  CompaniesUsageTab& tab = openCompanies();
  ASSERT_EQ(tab.state(), CompaniesUsageTab::State::List);
  EXPECT_EQ(tab.list().rowCount(), 300u);
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list().realisedRowCount() > 0; }));
  // The bound is loose on purpose for window and row height, yet far below 300, so building a card
  // for every row would fail.
  EXPECT_LT(tab.list().realisedRowCount(), 40u);
  EXPECT_EQ(card(tab, 0).figures().title, "Empresa 0");
  EXPECT_EQ(logs.joined().find("KEY_SECRET_"), std::string::npos);

  // A 200 reply with the wrong JSON shape is reported as a connection error, while a refusal shows
  // just the status code and not the server's own text.
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  } cases[] = {
      {"an object instead of a list", Reply::json(200, {{"companies", ordered_json::array()}}),
       "Erro de conexão: resposta inválida do servidor."},
      {"refused", Reply::json(403, {{"error", "Acesso negado: detalhes internos"}}), "Erro ao buscar dados: 403"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/admin/companies/usage", c.reply);
    tab.reload();
    // The second case starts from Failed. Seeing Loading right after the reload proves that the
    // wait below cannot be met by the previous failure.
    EXPECT_EQ(tab.state(), CompaniesUsageTab::State::Loading);
    ASSERT_TRUE(test::pumpUntil([&] { return tab.state() == CompaniesUsageTab::State::Failed; }));
    EXPECT_EQ(tab.errorText(), c.error);
  }
}

TEST_F(CompaniesTest, LimitsAreSavedOnlyWhenEveryFieldIsAWholeNumber) {
  CompaniesUsageTab& tab = openCompanies();
  CompanyLimitsDialog& editor = openEditor(tab, 0);
  EXPECT_EQ(editor.title().get_text(), "Editar Limites - Acme");
  EXPECT_EQ(editor.field(0).get_text(), "50");

  // A typo is pointed out and nothing goes out.
  for (const char* typo : {"1O0", ""}) {
    SCOPED_TRACE(typo);
    editor.field(1).set_text(typo);
    editor.saveButton().clicked();
    test::pumpPending();
    EXPECT_TRUE(editor.fieldError(1).get_visible());
    EXPECT_FALSE(editor.fieldError(0).get_visible());
    // The same dialog must still be on top, so a rejected save does not close it.
    EXPECT_EQ(limitsDialog(), &editor);
  }
  backend.roundTrip();
  EXPECT_TRUE(requestsFor("PUT", "/api/admin/companies/c1/limits").empty());

  const std::size_t reads = requestsFor("GET", "/api/admin/companies/usage").size();
  editor.field(0).set_text("10");
  editor.field(1).set_text("20");
  editor.field(2).set_text("30");
  editor.saveButton().clicked();
  ASSERT_TRUE(snackSays("Limites atualizados com sucesso"));
  auto puts = requestsFor("PUT", "/api/admin/companies/c1/limits");
  ASSERT_EQ(puts.size(), 1u);
  // Comparing the raw text also fixes the key order and requires numbers, not quoted strings.
  // Fields 0, 1 and 2 map to seats, storage and tokens.
  EXPECT_EQ(puts[0].body, R"({"maxSeats":10,"maxStorageGB":20,"maxAiTokens":30})");
  EXPECT_FALSE(puts[0].header("x-api-key"));
  // A successful save reloads the list once. This wait sees that read, and the round trip after it
  // would reveal a second one.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("GET", "/api/admin/companies/usage").size() == reads + 1; }));
  backend.roundTrip();
  EXPECT_EQ(requestsFor("GET", "/api/admin/companies/usage").size(), reads + 1);
}

TEST_F(CompaniesTest, AFailedSaveSaysSoAndIdsTravelAsOneSegment) {
  // Set before the view opens, so the card is built with this id.
  companies[0]["company_id"] = "a/b";
  backend.on("PUT", "/api/admin/companies/:id/limits", Reply::json(500, {{"error", "boom"}}));
  CompaniesUsageTab& tab = openCompanies();
  const std::size_t reads = requestsFor("GET", "/api/admin/companies/usage").size();
  openEditor(tab, 0).saveButton().clicked();
  ASSERT_TRUE(snackSays("Erro: 500"));
  // The slash is escaped to %2F. Sent raw, "a/b" would split into two path segments and no longer
  // fit the single :id in the route.
  ASSERT_EQ(requestsFor("PUT", "/api/admin/companies/a%2Fb/limits").size(), 1u);
  backend.roundTrip();
  // A failed save must leave the list as it is, without another read.
  EXPECT_EQ(requestsFor("GET", "/api/admin/companies/usage").size(), reads);

  // Without an id the card offers neither the limits nor the trail.
  companies[0].erase("company_id");
  tab.reload();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.state() == CompaniesUsageTab::State::List; }));
  CompanyUsageCard& bare = card(tab, 0);
  EXPECT_EQ(bare.figures().idLine, "ID: — | Plano: enterprise");
  EXPECT_FALSE(bare.editButton().get_sensitive());
  EXPECT_FALSE(bare.auditButton().get_sensitive());
  // Simulation works from the company's API key, not its id, so this button stays enabled.
  EXPECT_TRUE(bare.simulateButton().get_sensitive());
}

TEST_F(CompaniesTest, TheAuditDialogShowsTheCompanysTrail) {
  CompaniesUsageTab& tab = openCompanies();
  card(tab, 1).auditButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.auditDialog() != nullptr; }));
  EXPECT_TRUE(shows(*tab.auditDialog(), "Trilha de Auditoria & Compliance - Chef Club"));
  int width = 0, height = 0;
  tab.auditDialog()->get_size_request(width, height);
  // The 800×600 window is smaller than 1050×720: the dialog shrinks.
  EXPECT_LE(width, 800);
  EXPECT_LE(height, 600);
  // Closed through the overlay host, not the tab, so the tab has to notice by itself and drop its
  // pointer to the dialog.
  ui::OverlayHost::of(*topPage())->dismissTop();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.auditDialog() == nullptr; }));
}

TEST_F(CompaniesTest, SimulatingSwitchesTheTenantOrSaysWhyNot) {
  // These two follow the fixture's own companies, which puts them at rows 2 and 3: one with an
  // empty key, one with a key that cannot be activated.
  companies.push_back({{"company_id", "c3"}, {"appName", "Sem Chave"}, {"apiKey", ""}});
  companies.push_back({{"company_id", "c4"}, {"appName", "Fantasma"}, {"apiKey", "KX_UNKNOWN"}});
  GlobalUsageDashboard& dashboard = openDashboard(0, true);
  CompaniesUsageTab& tab = *dashboard.companiesTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.state() == CompaniesUsageTab::State::List; }));
  const std::string before = session().currentApiKey();

  tab.simulate(2);
  ASSERT_TRUE(snackSays(CompaniesUsageTab::kNoKey));
  EXPECT_EQ(session().currentApiKey(), before);
  // Clears the message so that the next check reads the text and background of the new one.
  shell->messenger().clearSnackBars();

  tab.simulate(3);
  // The switch is attempted and fails, so the session must keep its former key and not be marked
  // as simulating.
  ASSERT_TRUE(snackSays("Falha ao ativar o Modo de Simulação: Fantasma"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::Color(0xFFF44336));
  EXPECT_EQ(session().currentApiKey(), before);
  EXPECT_FALSE(session().isSimulatingTenant());
  shell->messenger().clearSnackBars();

  // Uses the card's button where the cases above call simulate directly, which also covers the
  // link from card to tab.
  card(tab, 0).simulateButton().clicked();
  ASSERT_TRUE(snackSays("Simulando empresa: Acme"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::Color(0xFF673AB7));
  EXPECT_EQ(session().currentApiKey(), kAcmeKey);
}

TEST_F(CompaniesTest, InsideTheConsoleTheConsolesHandlerActs) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  auto* dashboard = dynamic_cast<GlobalUsageDashboard*>(screen.desktopViews().at("tabCompanies"));
  ASSERT_NE(dashboard, nullptr);
  CompaniesUsageTab& tab = *dashboard->companiesTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.state() == CompaniesUsageTab::State::List; }));
  tab.simulate(0);
  // The wording shows who acted: the console's handler announces this text, while the dashboard on
  // its own says "Simulando empresa". The session ends up with the company's key either way.
  ASSERT_TRUE(snackSays("Modo de Simulação ativado: Acme"));
  EXPECT_EQ(session().currentApiKey(), kAcmeKey);
}

}  // namespace
}  // namespace quorlen::app
