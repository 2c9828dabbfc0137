/*
 * Drives the dashboard's health tab against a scripted backend and a clock that the test moves,
 * and checks both what the tab shows and which requests it sent. A test sets its replies with
 * backend.on, opens the tab or starts a run, and waits with settled or idle before it reads the
 * result, because replies arrive asynchronously. A route set to Reply::never holds its request
 * open until answerHeld, which lets a test act in the middle of a run. Request counts are taken
 * before an action and compared afterwards, since opening the tab has already sent requests of its
 * own.
 */
#include <functional>

#include "app/console/health_tab.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/widgets/widget_lifetime.h"
#include "tests/ui/operators/operators_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::ordered_json;
using test::Reply;

class HealthTest : public OperatorsTest {
 protected:
  // Returns once the health load has ended, without looking at seriesLoading; a test that needs
  // the series at rest as well waits with idle. A timeout is only an EXPECT failure here, so the
  // test goes on with the reference.
  HealthTab& openHealth() {
    HealthTab* tab = openDashboard(1, false).healthTab();
    EXPECT_TRUE(settled(*tab));
    return *tab;
  }
  // The health load has ended and the body shows it.
  static bool settled(HealthTab& tab) {
    // The state alone is not enough: while a render is pending, the widgets may still show the
    // previous state.
    return test::pumpUntil([&] { return tab.state() != HealthTab::State::Loading && !tab.renderPending(); });
  }
  // Stricter than settled, because the series request must have ended too. Wait for it before
  // starting another run or counting series requests.
  static bool idle(HealthTab& tab) {
    return test::pumpUntil(
        [&] { return tab.state() != HealthTab::State::Loading && !tab.seriesLoading() && !tab.renderPending(); });
  }
};

TEST_F(HealthTest, ReadinessFailuresReplaceTheReport) {
  HealthTab& tab = openHealth();
  ASSERT_EQ(tab.state(), HealthTab::State::Report);
  // Both figures come from healthyReport: 90 uptimeSeconds / 60 = 1.5 min, and memoryUsageMB is
  // 312.
  EXPECT_TRUE(shows(tab, "Uptime: 1.5 min | Memória Usada: 312 MB"));
  EXPECT_TRUE(shows(tab, "0 INCIDENTES"));

  // A degraded backend: its report is not shown, the series still is updated.
  backend.on("GET", "/health/ready", Reply::json(503, healthyReport()));
  // The 503 carries the same healthy body as before, so it has to be the status code that turns
  // the tab to its error.
  tab.reload();
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.errorText(), std::optional<std::string>("Serviço degradado (HTTP 503)"));
  ASSERT_NE(tab.retryButton(), nullptr);
  EXPECT_FALSE(shows(tab, "Uptime: 1.5 min | Memória Usada: 312 MB"));

  // A probe that does not answer within 5 seconds on the clock: nothing but
  // the error changes, the chart keeps its series.
  const std::vector<double> charted = tab.chart().values();
  // Guards the comparison further down: two empty charts would be equal and prove nothing.
  ASSERT_FALSE(charted.empty());
  // Four samples, unlike the default pair, so the chart would change if the run that times out
  // loaded them.
  backend.on("GET", "/health/timeseries", Reply::json(200, seriesOf({1, 2, 3, 4})));
  backend.on("GET", "/health/ready", Reply::never());
  const std::size_t probes = requestsFor("GET", "/health/ready").size();
  tab.retryButton()->clicked();
  // The probe has to be under way before the clock moves, so that the steps below count against
  // its time limit.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("GET", "/health/ready").size() == probes + 1; }));
  // 4999 ms + 1 ms = 5000 ms: the tab still loads one step before the limit and fails on it. The
  // exchange with the backend in between gives an early timeout the chance to show.
  clock.advance(std::chrono::milliseconds(4999));
  backend.roundTrip();
  EXPECT_EQ(tab.state(), HealthTab::State::Loading);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.errorText(),
            std::optional<std::string>("Falha ao conectar com endpoint de saúde: o servidor não respondeu a tempo."));
  EXPECT_EQ(tab.chart().values(), charted);
  EXPECT_FALSE(tab.seriesLoading());
  // The backend still holds the probe that timed out; this releases it.
  backend.answerHeld(Reply::json(200, healthyReport()));
}

TEST_F(HealthTest, IncidentsShowTheirRowsOrTheirFailure) {
  // The second incident has no component and no timestamp and is already resolved, so the count of
  // 2 covers incomplete and resolved entries too.
  backend.on(
      "GET", "/health/incidents",
      Reply::json(200, {{"incidents",
                         {{{"severity", "critical"}, {"component", "API"}, {"timestamp", "2025-03-04T17:05:09.123Z"}},
                          {{"severity", "P0"}, {"resolved", true}}}}}));
  HealthTab& tab = openHealth();
  EXPECT_TRUE(shows(tab, "2 EVENTOS"));
  // The timestamp loses its T, milliseconds and zone letter, while the hour stays 17 as sent.
  EXPECT_TRUE(shows(tab, "2025-03-04 17:05:09"));
  EXPECT_FALSE(tab.incidentsFailed());

  backend.on("GET", "/health/incidents", Reply::json(500, {{"error", "down"}}));
  tab.reload();
  ASSERT_TRUE(settled(tab));
  EXPECT_TRUE(tab.incidentsFailed());
  EXPECT_TRUE(shows(tab, HealthTab::kIncidentsFailed));
  // A failed read must not pass for an empty list, so neither the zero count nor the all-clear
  // sentence may appear.
  EXPECT_FALSE(shows(tab, "0 INCIDENTES"));
  EXPECT_FALSE(shows(tab, "Nenhum incidente ativo ou recente detectado. Todos os serviços operando dentro do SLA."));
}

TEST_F(HealthTest, TestAlertsAndTheDigestReportWhatTheBackendSaid) {
  HealthTab& tab = openHealth();
  // One reply to the test alert, the snack it must lead to, and whether the tab then probes the
  // health again.
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
    bool reloads;
  } cases[] = {
      {"success", Reply::json(200, {{"success", true}}),
       "Alerta de teste (P0) despachado com sucesso para o Telegram & Webhook!", true},
      {"a failed status", Reply::json(500, {{"error", "boom"}}), "Falha ao disparar alerta de teste.", false},
      {"refused with a reason", Reply::json(200, {{"success", false}, {"error", "Telegram fora do ar"}}),
       "Telegram fora do ar", false},
  };
  // A failed status shows a fixed text and not the body's "boom", whereas a 200 with success false
  // shows the error text as it came.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/health/test-alert", c.reply);
    const std::size_t probes = requestsFor("GET", "/health/ready").size();
    const std::size_t alerts = requestsFor("POST", "/health/test-alert").size();
    ASSERT_NE(tab.alertButton("P0"), nullptr);
    tab.alertButton("P0")->clicked();
    ASSERT_TRUE(snackSays(c.text));
    const auto sent = requestsFor("POST", "/health/test-alert");
    ASSERT_EQ(sent.size(), alerts + 1);
    EXPECT_EQ(sent.back().body, R"({"severity":"P0","component":"Simulação Painel Super Admin"})");
    // Read right after the snack, so the reload's probe must have reached the backend by the time
    // the snack shows.
    EXPECT_EQ(requestsFor("GET", "/health/ready").size(), probes + (c.reloads ? 1 : 0));
    // Waits out the reload of the success case, which would otherwise disturb the counts of the
    // next one.
    ASSERT_TRUE(idle(tab));
    EXPECT_TRUE(tab.alertButton("P0")->get_sensitive());
    shell->messenger().clearSnackBars();
  }

  backend.on("POST", "/health/digest", Reply::json(200, {{"success", true}}));
  tab.digestButton()->clicked();
  ASSERT_TRUE(snackSays("Relatório SRE despachado com sucesso para o Telegram!"));
}

// A reply that lands while the tab is off its page still ends the run: back on
// its page the tab is not stuck loading or sending, says nothing of the run it
// could not show, and runs again.
TEST_F(HealthTest, ARunAnsweredWhileTheTabIsOffItsPageCanRunAgain) {
  HealthTab& tab = openHealth();
  // One kind of run: its route, the answer that lands while the tab is away, how to start it, and
  // the sign that it has ended. The button conditions look the button up on each call and take a
  // missing one as not ready.
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    Reply answer;
    std::function<void()> start;
    std::function<bool()> ready;
  } cases[] = {
      {"a test alert", "POST", "/health/test-alert", Reply::json(200, {{"success", true}}),
       [&] { tab.alertButton("P1")->clicked(); },
       [&] { return tab.alertButton("P1") && tab.alertButton("P1")->get_sensitive(); }},
      {"the digest", "POST", "/health/digest", Reply::json(500, {{"error", "x"}}),
       [&] { tab.digestButton()->clicked(); },
       [&] { return tab.digestButton() && tab.digestButton()->get_sensitive(); }},
      {"a reload", "GET", "/health/ready", Reply::json(200, healthyReport()), [&] { tab.reload(); },
       [&] { return tab.state() == HealthTab::State::Report; }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(idle(tab));
    backend.on(c.method, c.path, Reply::never());
    const std::size_t sent = requestsFor(c.method, c.path).size();
    c.start();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsFor(c.method, c.path).size() == sent + 1; }));

    auto* holder = dynamic_cast<Gtk::Box*>(tab.get_parent());
    ASSERT_NE(holder, nullptr);
    // Gtk::Box::remove drops the container's reference, which could be the last one. This extra
    // reference keeps the tab alive without a parent and is given back once pack_start has put it
    // in the box again.
    tab.reference();
    holder->remove(tab);
    ASSERT_FALSE(ui::WidgetLifetime::pageShown(tab));
    // First the open request gets its answer, then the route is set to give the same answer at
    // once for the second run.
    backend.answerHeld(c.answer);
    backend.on(c.method, c.path, c.answer);
    EXPECT_TRUE(test::pumpUntil([&] { return c.ready() && !tab.renderPending(); }));
    EXPECT_FALSE(shell->messenger().isShowing());
    holder->pack_start(tab, Gtk::PACK_EXPAND_WIDGET);
    tab.unreference();
    ASSERT_TRUE(ui::WidgetLifetime::pageShown(tab));

    ASSERT_TRUE(c.ready());
    c.start();
    // sent + 2 counts the run answered off the page and the one just started.
    ASSERT_TRUE(test::pumpUntil([&] { return requestsFor(c.method, c.path).size() == sent + 2; }));
    // Ended once the flag is down again (its snack is then already queued).
    EXPECT_TRUE(test::pumpUntil([&] { return c.ready() && !tab.renderPending(); }));
    shell->messenger().clearSnackBars();
  }
}

TEST_F(HealthTest, SelfDiagnosisNamesAComponentThatIsDown) {
  ordered_json report = healthyReport();
  report["checks"]["cache"]["status"] = "DOWN";
  backend.on("GET", "/health/ready", Reply::json(200, report));
  HealthTab& tab = openHealth();
  tab.diagnoseButton()->clicked();
  ASSERT_TRUE(snackSays("Diagnóstico Concluído com Alerta: Cache & Sessões (Redis): DOWN"));
  shell->messenger().clearSnackBars();

  backend.on("GET", "/health/ready", Reply::json(200, healthyReport()));
  // The test calls no reload itself: the all-clear depends on the report being read again after
  // the healthy reply was set.
  ASSERT_TRUE(idle(tab));
  tab.diagnoseButton()->clicked();
  ASSERT_TRUE(snackSays("Auto-Diagnóstico Concluído! Todos os componentes validados com sucesso."));
}

TEST_F(HealthTest, TheNewestSeriesWinsAndMetricsNeedNoRequest) {
  HealthTab& tab = openHealth();
  EXPECT_EQ(tab.chart().values(), (std::vector<double>{24, 240}));

  // A health reload whose probe answers late, then "6h".
  backend.on("GET", "/health/ready", Reply::never());
  const std::size_t probes = requestsFor("GET", "/health/ready").size();
  // The held probe keeps this reload open until the 6h series is drawn. Its late end must not
  // bring back the window's earlier values 24 and 240.
  tab.reload();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("GET", "/health/ready").size() == probes + 1; }));
  tab.selectWindow("6h");
  ASSERT_TRUE(test::pumpUntil([&] { return tab.selectedWindow() == "6h"; }));
  // Compared without a further wait, so the window's name and its series have to change together.
  EXPECT_EQ(tab.chart().values(), (std::vector<double>{6, 6, 60}));
  backend.answerHeld(Reply::json(200, healthyReport()));
  ASSERT_TRUE(idle(tab));
  EXPECT_EQ(tab.selectedWindow(), "6h");
  EXPECT_EQ(tab.chart().values(), (std::vector<double>{6, 6, 60}));
  const auto sixHours = requestsFor("GET", "/health/timeseries");
  EXPECT_EQ(sixHours.back().queryValue("window"), std::optional<std::string>("6h"));

  // A metric chip redraws from what is there.
  const std::size_t before = requestsFor("GET", "/health/timeseries").size();
  ASSERT_NE(tab.metricChip("mongoLatencyMs"), nullptr);
  tab.metricChip("mongoLatencyMs")->clicked();
  ASSERT_TRUE(idle(tab));
  EXPECT_EQ(tab.selectedMetric(), "mongoLatencyMs");
  EXPECT_EQ(tab.chart().chipTexts().front(), "● MÍNIMO: 4 ms");
  // A request sent by mistake could still be on its way, so the backend gets one exchange before
  // the count is compared.
  backend.roundTrip();
  EXPECT_EQ(requestsFor("GET", "/health/timeseries").size(), before);

  // A failed read still moves the chip and says so.
  backend.on("GET", "/health/timeseries", Reply::json(500, {{"error", "x"}}));
  tab.windowChip("12h")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.selectedWindow() == "12h"; }));
  ASSERT_TRUE(idle(tab));
  EXPECT_TRUE(tab.seriesFailed());
  EXPECT_TRUE(shows(tab, HealthTab::kSeriesFailed));
  EXPECT_FALSE(shows(tab, TimeSeriesChart::kNoData));
}

}  // namespace
}  // namespace quorlen::app
