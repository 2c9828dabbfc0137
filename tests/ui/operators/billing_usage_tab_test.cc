/*
 * Drives the billing tab against a scripted backend and checks the figures, history shares,
 * failure text, usage cards and column count it settles on. The fixture registers good replies for
 * the two admin reads, and a test that wants another outcome registers its own reply for the same
 * path before the tab is opened or refreshed. Opening signs in first and then waits for loading to
 * end, so the assertions see a finished state. Usage limits take another route: they are pushed
 * through the auth service's configuration notifier, not fetched by the tab.
 */
#include "app/commerce/billing_usage_tab.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "tests/ui/operators/operators_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::ordered_json;
using test::Reply;

services::AuthService& billingHub() { return *sl().get<services::AuthService>(); }

class BillingTest : public OperatorsTest {
 protected:
  BillingTest() {
    backend.on("GET", "/api/admin/tenant-metrics",
               Reply::json(200, {{"metrics",
                                  {{"totalWatchMinutesMonth", 1280},
                                   {"totalWatchMinutesAllTime", 9000},
                                   {"activeLearners30d", 42},
                                   {"totalVideos", 17},
                                   {"totalCertificates", 5}}}}));
    // The peak month has 60 minutes, so the expected shares are easy to derive: 30 / 60 = 0.5 and
    // 60 / 60 = 1. The month with 0 minutes is there for the lower bound of the share.
    backend.on(
        "GET", "/api/admin/consumption-history",
        Reply::json(200, {{"history",
                           {{{"monthLabel", "Jan"}, {"watchMinutes", 0}, {"sessions", 3}, {"aiTokens", 10}},
                            {{"monthLabel", "Fev"}, {"watchMinutes", 30}, {"sessions", 4}, {"aiTokens", 20}},
                            {{"monthLabel", "Mar"}, {"watchMinutes", 60}, {"sessions", 5}, {"aiTokens", 30}}}}}));
  }
  // Signing in comes before the tab is built because its reads carry the company of the current
  // session. The wait uses EXPECT, since gtest's ASSERT macros cannot be used in a function that
  // returns a value. The page now belongs to the shell, so the reference is only borrowed.
  BillingUsageTab& openTab() {
    signIn(kManager);
    BillingUsageTab& tab = show(std::make_unique<BillingUsageTab>());
    EXPECT_TRUE(test::pumpUntil([&] { return !tab.loading(); }));
    return tab;
  }
  // Replaces the whole configuration with one that holds nothing but the usage limits, built by
  // the same fromMap parsing, and lets the notifier tell its listeners.
  void publishUsage(const nlohmann::json& usage) {
    nlohmann::json map = nlohmann::json::object();
    map["usage_limits"] = usage;
    billingHub().configNotifier().setValue(AppConfig::fromMap(map));
  }
};

TEST_F(BillingTest, BothReadsCarryTheChosenCompanyOrNone) {
  BillingUsageTab& tab = openTab();
  EXPECT_EQ(tab.metricTexts(), (std::vector<std::string>{
                                   "Tempo de Treinamento (Mês)|1280 min|Total acumulado: 9000 min",
                                   "Alunos Ativos (30 dias)|42 alunos|Engajamento no período",
                                   "Certificados Emitidos|5|Conclusões de trilha",
                                   "Vídeos no Catálogo|17 aulas|Conteúdos disponíveis",
                               }));
  EXPECT_FALSE(tab.showsFailure());
  ASSERT_TRUE(tab.showsHistory());
  ASSERT_EQ(tab.historyLines().size(), 3u);
  // 0 / 60 would give 0, but the expected share is 0.05: a month without minutes keeps a small
  // minimum.
  EXPECT_DOUBLE_EQ(tab.historyLines()[0].share, 0.05);
  EXPECT_DOUBLE_EQ(tab.historyLines()[1].share, 0.5);
  EXPECT_DOUBLE_EQ(tab.historyLines()[2].share, 1.0);
  EXPECT_EQ(tab.historyLines()[2].minutes, "60 min");
  EXPECT_EQ(tab.historyLines()[2].sessions, "(5 sessões)");

  // The manager's own company goes with both reads.
  const std::string own = billingHub().currentUser()->companyId().value_or("");
  ASSERT_FALSE(own.empty());
  // Looks at the last request for each path, because those of earlier openings are still recorded.
  // Passing nullopt demands that both the query value and the header are absent, not merely empty.
  auto carried = [&](std::optional<std::string> company) {
    for (const char* path : {"/api/admin/tenant-metrics", "/api/admin/consumption-history"}) {
      SCOPED_TRACE(path);
      auto sent = requestsFor("GET", path);
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().queryValue("companyId"), company);
      EXPECT_EQ(sent.back().header("x-company-id"), company);
    }
    EXPECT_EQ(BillingUsageTab::currentCompanyId(), company);
  };
  carried(own);
  EXPECT_EQ(requestsFor("GET", "/api/admin/tenant-metrics").size(), 1u);

  // An operator working in another company's tenant: that company, not the
  // operator's own.
  shell->navigator().pop();
  signIn(kOperator);
  switchTenant(kChefKey);
  // The two ids must differ here, or the check below could not tell which of them was sent.
  ASSERT_NE(billingHub().currentUser()->companyId(), billingHub().companyId());
  BillingUsageTab& chosen = show(std::make_unique<BillingUsageTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return !chosen.loading(); }));
  carried(billingHub().companyId());
  EXPECT_EQ(billingHub().companyId(), std::optional<std::string>("company-chef"));

  // Neither the tenant nor the user names a company: both reads go without.
  shell->navigator().pop();
  // This reply names no company, and neither does the user in the login reply below. Each is
  // registered before the step that needs it: the tenant switch first, then the sign-in.
  backend.on("GET", "/auth/discover", Reply::json(200, {{"config", {{"app_name", "Sem empresa"}}}}));
  switchTenant("SEM_EMPRESA");
  backend.on(
      "POST", "/auth/login",
      Reply::json(
          200,
          {{"token", "sem-empresa"},
           {"user", {{"_id", "u-none"}, {"username", "ninguem"}, {"email", "ninguem@x.demo"}, {"role", "admin"}}}}));
  signIn("ninguem@x.demo");
  ASSERT_EQ(billingHub().companyId(), std::nullopt);
  BillingUsageTab& none = show(std::make_unique<BillingUsageTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return !none.loading(); }));
  carried(std::nullopt);
}

// The failure line names the read that failed.
TEST_F(BillingTest, OnlyAFailedHistoryKeepsTheFiguresAndSaysSo) {
  // Must precede openTab, which returns only after the first load has ended.
  backend.on("GET", "/api/admin/consumption-history", Reply::json(500, {{"error", "x"}}));
  BillingUsageTab& tab = openTab();
  EXPECT_TRUE(tab.showsFailure());
  EXPECT_EQ(tab.failureText(), "Falha ao carregar o histórico de consumo.");
  EXPECT_EQ(tab.metricTexts().front(), "Tempo de Treinamento (Mês)|1280 min|Total acumulado: 9000 min");
  EXPECT_FALSE(tab.showsHistory());
}

TEST_F(BillingTest, AFailedReadShowsDashesAndTheFailureLine) {
  backend.on("GET", "/api/admin/tenant-metrics", Reply::json(500, {{"error", "x"}}));
  backend.on("GET", "/api/admin/consumption-history", Reply::json(500, {{"error", "x"}}));
  BillingUsageTab& tab = openTab();
  EXPECT_TRUE(tab.showsFailure());
  // With both reads failed, the two messages share one text, the metrics line first and a newline
  // between.
  EXPECT_EQ(tab.failureText(),
            std::string(BillingUsageTab::kLoadFailed) + "\nFalha ao carregar o histórico de consumo.");
  EXPECT_EQ(tab.metricTexts().front(), "Tempo de Treinamento (Mês)|—|Total acumulado: —");
  // A failed read must not look like a real zero. An empty metrics object, used after the refresh
  // below, is what gives "0 min".
  EXPECT_FALSE(shows(tab, "0 min"));
  EXPECT_FALSE(tab.showsHistory());

  // The refresh reloads; the spinner shows until it ends.
  backend.on("GET", "/api/admin/tenant-metrics", Reply::json(200, {{"metrics", ordered_json::object()}}));
  backend.on("GET", "/api/admin/consumption-history", Reply::json(200, {{"history", ordered_json::array()}}));
  tab.refreshButton().clicked();
  // Checked before any events are pumped, so the click itself has to set the loading state.
  EXPECT_TRUE(tab.loading());
  ASSERT_TRUE(test::pumpUntil([&] { return !tab.loading(); }));
  EXPECT_FALSE(tab.showsFailure());
  EXPECT_EQ(tab.metricTexts().front(), "Tempo de Treinamento (Mês)|0 min|Total acumulado: 0 min");
  EXPECT_FALSE(tab.showsHistory());
}

TEST_F(BillingTest, UsageCardsFollowTheConfigurationWithoutARequest) {
  BillingUsageTab& tab = openTab();
  publishUsage(nlohmann::json::object());
  EXPECT_TRUE(tab.showsUsageSpinner());
  const std::size_t reads = requestsFor("GET", "/api/admin/tenant-metrics").size();
  // No seat maximum is given, so 12 seats count as unlimited. 2.5 GB is shown rounded as 3, and 91
  // of 100 tokens already takes the kOver colour although the maximum is not reached.
  publishUsage(
      {{"seatsUsed", 12}, {"storageUsedGB", 2.5}, {"maxStorageGB", 10}, {"aiTokensUsed", 91}, {"maxAiTokens", 100}});
  EXPECT_FALSE(tab.showsUsageSpinner());
  const auto& figures = tab.usageCards().figures();
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(figures[0].amount, "12 / ∞");
  EXPECT_EQ(figures[0].percent, "Ilimitado");
  EXPECT_EQ(figures[1].amount, "3 / 10");
  EXPECT_EQ(figures[2].color, UsageCards::kOver);
  // Gives a stray request time to arrive; comparing the counts at once could miss it.
  backend.roundTrip();
  EXPECT_EQ(requestsFor("GET", "/api/admin/tenant-metrics").size(), reads);
}

TEST_F(BillingTest, MetricColumnsFollowTheWidth) {
  BillingUsageTab& tab = openTab();
  for (int width : {1100, 700}) {
    SCOPED_TRACE(width);
    window.resize(width, 600);
    // The window's own width is part of the condition because the columns already match the old
    // size before the resize takes effect.
    ASSERT_TRUE(test::pumpUntil([&] {
      return tab.metricColumns() == BillingUsageTab::columnsFor(tab.get_allocated_width()) &&
             tab.get_allocated_width() > 0 && std::abs(window.get_allocated_width() - width) < 2;
    }));
    // Literal counts keep the check independent of columnsFor, which the wait above relies on.
    EXPECT_EQ(tab.metricColumns(), width > 900 ? 4 : 2);
  }
}

}  // namespace
}  // namespace quorlen::app
