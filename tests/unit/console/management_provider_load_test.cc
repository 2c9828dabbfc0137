/*
 * Runs the provider's reads through real services against the test backend and checks what they
 * ask for, what they keep and what they report. The full load is tested for its set of requests,
 * their order and overlap, and its error; single reads are tested for their state, their data and
 * one notification each. Tests replace a route's reply to force an outcome, then compare the
 * provider's state with the requests the backend recorded. Since one fixture serves several cases
 * in a loop, counters and request marks are reset right before the call under test.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app_settings.h"
#include "tests/unit/console/console_backend_fixture.h"

namespace quorlen::app {
namespace {

using LoadState = ManagementProvider::LoadState;
using test::Reply;
using Json = nlohmann::ordered_json;

// Requests to these paths must carry the tenant key, and requests to other paths must not.
// "/auth/sso/config" is absent, for example, so a key on it fails the check just as a missing key
// on "/videos" does.
const std::set<std::string> kTenantKeyPaths = {"/auth/company/users",      "/api/b2b/company/departments",
                                               "/api/b2b/company/regions", "/analytics/training",
                                               "/moderation/reports",      "/videos",
                                               "/ecommerce/products"};

// Returns -1 for a path that was not requested. In the order checks below, a missing second path
// therefore fails too, since no index is less than -1.
std::ptrdiff_t indexOfPath(const std::vector<test::RecordedRequest>& requests, const std::string& path) {
  auto found = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
  return found == requests.end() ? -1 : found - requests.begin();
}

using ConsoleFullLoadTest = ConsoleBackendFixture;

TEST_F(ConsoleFullLoadTest, RequestsFollowRoleAndFlags) {
  struct Case {
    const char* name;
    const char* email;
    std::string tenantKey;  // discovered after the sign-in
    // When empty, the flags of the discovered tenant apply unchanged.
    std::optional<std::pair<bool, bool>> flags;
    std::set<std::string> paths;
  };
  // Requested for managers and operators whatever the flags say; the cases add what depends on
  // role and flags.
  const std::set<std::string> always = {"/auth/company/users",      "/videos",
                                        "/moderation/reports",      "/api/b2b/company/departments",
                                        "/api/b2b/company/regions", "/auth/sso/config"};
  auto with = [&](std::set<std::string> extra) {
    extra.insert(always.begin(), always.end());
    return extra;
  };
  // Three of these cases use the same tenant, so their differences come from role and flags. The
  // sales and catalogue paths show up only for the manager with both flags on, and "/api/b2b/lrs"
  // only for the operator.
  const std::vector<Case> cases = {
      {"manager with both flags", "carla@acme.demo", "DEMO_B2B_ACME_KEY", std::make_pair(true, true),
       with({"/analytics/training", "/ecommerce/admin/pending-approvals", "/ecommerce/admin/orders",
             "/ecommerce/admin/stats", "/ecommerce/products"})},
      {"manager with both flags off", "carla@acme.demo", "DEMO_B2B_ACME_KEY", std::make_pair(false, false), with({})},
      {"operator inside Acme", "admin@quorlen.demo", "DEMO_B2B_ACME_KEY", std::nullopt,
       with({"/analytics/training", "/ecommerce/admin/pending-approvals", "/api/b2b/lrs"})},
      {"learner on the public tenant", "ana@quorlen.demo", AppSettings{}.publicTenantKey, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.email);
    switchTenant(c.tenantKey.c_str());
    // Comes after the tenant switch, because the flags are set on top of the configuration current
    // at that moment.
    if (c.flags) setFlags(c.flags->first, c.flags->second);
    // Marked after sign-in and discovery, so their requests do not count as part of the load.
    const std::size_t before = backend.requestCount();
    notifications = 0;

    test::await(provider->loadAllData());
    backend.roundTrip();

    std::vector<test::RecordedRequest> sent = requestsSince(before);
    // The backend's own round trip is recorded like other requests and would otherwise show up as
    // an unexpected path.
    std::erase_if(sent, [](const auto& r) { return r.path.rfind("/__test-backend", 0) == 0; });
    std::set<std::string> paths;
    for (const auto& r : sent) {
      paths.insert(r.path);
      EXPECT_EQ(r.header("x-api-key").has_value(), kTenantKeyPaths.count(r.path) == 1) << r.path;
      EXPECT_TRUE(r.header("Authorization").has_value()) << r.path;
    }
    EXPECT_EQ(paths, c.paths);
    // The set hides repeats; equal sizes show that each path was requested once.
    EXPECT_EQ(sent.size(), c.paths.size());
    if (c.paths.count("/ecommerce/admin/stats")) {
      EXPECT_LT(indexOfPath(sent, "/ecommerce/admin/orders"), indexOfPath(sent, "/ecommerce/admin/stats"));
    }
    if (!c.paths.empty()) {
      // Regions are asked for after departments, one chain within a load that otherwise runs side
      // by side.
      EXPECT_LT(indexOfPath(sent, "/api/b2b/company/departments"), indexOfPath(sent, "/api/b2b/company/regions"));
      EXPECT_EQ(provider->employeesState(), LoadState::Loaded);
      EXPECT_FALSE(provider->employees().empty());
      EXPECT_EQ(provider->ssoConfigState(), LoadState::Loaded);
    } else {
      // The gate is closed: the loading cycle alone.
      EXPECT_EQ(notifications, 2);
      // The learner comes after three cases that loaded employees, so this also shows that their
      // state did not survive the change of user.
      EXPECT_EQ(provider->employeesState(), LoadState::NotLoaded);
    }
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(provider->error(), std::nullopt);
    // The next case signs in on the same fixture and must start signed out.
    test::await(auth->logout());
  }
}

TEST_F(ConsoleFullLoadTest, ReadsRunSideBySideOnTheHoldersOwnClient) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  setFlags(true, true);
  // Every first request of a chain is held: all of them must be in flight at
  // once, more than libsoup's two connections per host.
  for (const char* path :
       {"/analytics/training", "/ecommerce/admin/pending-approvals", "/ecommerce/admin/orders", "/ecommerce/products",
        "/auth/company/users", "/videos", "/moderation/reports", "/api/b2b/company/departments", "/auth/sso/config"}) {
    // Regions are not held because they are requested only once the departments have answered. The
    // sales statistics are not held either, so they get through while the orders still wait.
    backend.on("GET", path, Reply::never());
  }
  const std::size_t before = backend.requestCount();
  // The task is kept instead of awaited: with nine replies held, it cannot finish until they are
  // released below.
  async::Task<void> load = provider->loadAllData();
  // The nine held, and the sales statistics read beside the orders.
  ASSERT_TRUE(backend.waitForRequests(before + 10));
  EXPECT_TRUE(provider->isLoading());
  EXPECT_FALSE(load.done());
  // Every held request gets the same empty list, the single sign-on configuration included, and
  // the load must still come to an end.
  backend.answerHeld(Reply::json(200, Json::array()));
  test::await(load);
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(ConsoleFullLoadTest, TrainingReportFailuresBecomeTheConsolesErrorAndARetryClearsIt) {
  struct Case {
    const char* name;
    Reply reply;
    // A predicate and not a fixed text, because the tail of a connection error is left open.
    std::function<bool(const std::string&)> expected;
  };
  // An object with an "error" text shows that text, and an object without one shows the fixed
  // message. A body that is not a JSON object counts as a connection error. Its prefix is 17
  // characters but 18 bytes, since "ã" takes two, so a size above 18 means that some detail
  // follows.
  const std::vector<Case> cases = {
      {"refusal with a text", Reply::json(500, Json{{"error", "Sem acesso"}}),
       [](const std::string& e) { return e == "Sem acesso"; }},
      {"refusal without a text", Reply::json(500, Json::object()),
       [](const std::string& e) { return e == "Falha ao carregar relatório"; }},
      {"gateway page", Reply::text(502, "<html><body>Bad Gateway</body></html>", "text/html"),
       [](const std::string& e) { return e.rfind("Erro de conexão: ", 0) == 0 && e.size() > 18; }},
      {"refusal that is a list", Reply::json(503, Json::array({"indisponível"})),
       [](const std::string& e) { return e.rfind("Erro de conexão: ", 0) == 0 && e.size() > 18; }},
      {"refusal that is a text", Reply::json(500, Json("Sem acesso")),
       [](const std::string& e) { return e.rfind("Erro de conexão: ", 0) == 0 && e.size() > 18; }},
  };
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/analytics/training", c.reply);
    test::await(provider->loadAllData());
    ASSERT_TRUE(provider->error().has_value());
    EXPECT_TRUE(c.expected(*provider->error())) << *provider->error();
    // The failure is recorded twice: as the console's error text and as the state of this one
    // read.
    EXPECT_EQ(provider->trainingReportState(), LoadState::Failed);
    EXPECT_FALSE(provider->isLoading());
    // The other reads went on.
    EXPECT_EQ(provider->employeesState(), LoadState::Loaded);

    backend.on("GET", "/analytics/training", Reply::json(200, Json::array({Json{{"userId", "b2b-user"}}})));
    // Checking the error after the load would not tell when it went away. The listener looks for a
    // notification sent while loading is on and the error is already gone.
    bool clearedAtStart = false;
    // Declared after the flag it writes to, so the handle is destroyed first at the end of each
    // round.
    ui::ListenerHandle watch = provider->addListener([&] {
      if (provider->isLoading() && !provider->error()) clearedAtStart = true;
    });
    test::await(provider->loadAllData());
    EXPECT_TRUE(clearedAtStart);
    EXPECT_EQ(provider->error(), std::nullopt);
    EXPECT_EQ(provider->trainingReportState(), LoadState::Loaded);
    EXPECT_EQ(provider->trainingReport().size(), 1u);
  }
}

TEST_F(ConsoleFullLoadTest, DepartmentNamesSkipNullsAndEmptiesAndAnObjectStillAsksForRegions) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  backend.on("GET", "/api/b2b/company/departments", Reply::json(200, Json::array({"Vendas", nullptr, "", 7})));
  notifications = 0;
  test::await(provider->fetchDepartmentsAndRegions());
  // The null and the empty name are dropped, while the number 7 is kept as text.
  EXPECT_EQ(provider->departments(), (std::vector<std::string>{"Vendas", "7"}));
  EXPECT_EQ(provider->regions(), (std::vector<std::string>{"Sudeste", "Sul", "Nordeste"}));
  // Two reads, but a single notification once both lists are in.
  EXPECT_EQ(notifications, 1);

  // An object where a list is expected is a failure despite status 200. The regions reply is
  // changed as well, so that a fresh read can be told from the list already held.
  backend.on("GET", "/api/b2b/company/departments", Reply::json(200, Json{{"names", Json::array({"X"})}}));
  backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json::array({"Norte"})));
  const std::size_t before = backend.requestCount();
  notifications = 0;
  test::await(provider->fetchDepartmentsAndRegions());
  EXPECT_EQ(provider->departments(), (std::vector<std::string>{"Vendas", "7"}));
  EXPECT_EQ(provider->departmentsState(), LoadState::Failed);
  EXPECT_EQ(provider->regions(), (std::vector<std::string>{"Norte"}));
  // One request for departments and one for regions: the bad first reply does not break off the
  // chain.
  EXPECT_EQ(backend.requestCount(), before + 2);
  EXPECT_EQ(notifications, 1);
}

// A read that fails keeps what it had, says so and notifies, so that no view
// shows a failure as "none".
TEST_F(ConsoleFullLoadTest, FailedReadsKeepTheirDataAndAreMarkedFailed) {
  struct Case {
    const char* path;
    // Each row brings its own read, size and state functions, so one loop can put five different
    // reads through the same steps.
    std::function<async::Task<void>(ManagementProvider&)> read;
    std::function<std::size_t(const ManagementProvider&)> size;
    std::function<LoadState(const ManagementProvider&)> state;
  };
  const std::vector<Case> cases = {
      {"/auth/company/users", [](ManagementProvider& p) { return p.fetchEmployees(); },
       [](const ManagementProvider& p) { return p.employees().size(); },
       [](const ManagementProvider& p) { return p.employeesState(); }},
      {"/moderation/reports", [](ManagementProvider& p) { return p.fetchModerationReports(); },
       [](const ManagementProvider& p) { return p.moderationReports().size(); },
       [](const ManagementProvider& p) { return p.moderationReportsState(); }},
      {"/videos", [](ManagementProvider& p) { return p.fetchVideos(); },
       [](const ManagementProvider& p) { return p.videos().size(); },
       [](const ManagementProvider& p) { return p.videosState(); }},
      {"/ecommerce/admin/pending-approvals", [](ManagementProvider& p) { return p.fetchPendingApprovals(); },
       [](const ManagementProvider& p) { return p.pendingApprovals().size(); },
       [](const ManagementProvider& p) { return p.pendingApprovalsState(); }},
      {"/ecommerce/products", [](ManagementProvider& p) { return p.fetchCatalog(); },
       [](const ManagementProvider& p) { return p.products().size(); },
       [](const ManagementProvider& p) { return p.productsState(); }},
  };
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The record has both "_id" and "public_id" because the same reply serves all five routes.
    backend.on("GET", c.path, Reply::json(200, Json::array({Json{{"_id", "one"}, {"public_id", "one"}}})));
    test::await(c.read(*provider));
    ASSERT_EQ(c.state(*provider), LoadState::Loaded);
    // Must hold before the failures start: without one entry in place, the later size check could
    // not show that data is kept.
    ASSERT_EQ(c.size(*provider), 1u);

    // A refusal, and a reply of the wrong shape.
    for (const Reply& failure : {Reply::json(500, Json{{"error", "x"}}), Reply::json(200, Json::object())}) {
      // The second failure meets a read that is already marked failed, and it must notify once all
      // the same.
      backend.on("GET", c.path, failure);
      notifications = 0;
      test::await(c.read(*provider));
      EXPECT_EQ(c.state(*provider), LoadState::Failed);
      EXPECT_EQ(c.size(*provider), 1u);
      EXPECT_EQ(notifications, 1);
    }
  }
}

TEST_F(ConsoleFullLoadTest, SalesDataReadsOrdersAndStatisticsEachWithItsOwnOutcome) {
  signIn("otavio@chefclub.demo");
  switchTenant("DEMO_NICHE_CHEF_KEY");
  test::await(provider->fetchSalesData());
  EXPECT_EQ(provider->ordersState(), LoadState::Loaded);
  ASSERT_EQ(provider->orders().size(), 3u);
  ASSERT_TRUE(provider->salesStats().has_value());
  // The backend's own figure is passed through: it is 2 although three orders are listed, so it is
  // not derived from the orders.
  EXPECT_EQ((*provider->salesStats())["orderCount"], 2);

  // The statistics fail: the new orders stay, the statistics say failed.
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(200, Json::array()));
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(500, Json::object()));
  notifications = 0;
  test::await(provider->fetchSalesData());
  // An empty list is a valid answer and replaces the three orders held; only a failed read keeps
  // the old ones.
  EXPECT_TRUE(provider->orders().empty());
  EXPECT_EQ(provider->ordersState(), LoadState::Loaded);
  EXPECT_EQ(provider->salesStatsState(), LoadState::Failed);
  // The statistics from the first read stay available, so the state is what tells a view that they
  // are not fresh.
  EXPECT_TRUE(provider->salesStats().has_value());
  EXPECT_EQ(notifications, 1);
  // The log covers the whole test, so a count of one also shows that the successful read above
  // logged no error.
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_NE(errorLines()[0].find("Error fetching sales data: Failed to load admin stats"), std::string::npos);

  // The orders fail: the statistics are read all the same, the orders held
  // stay and say failed.
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(503, Json::object()));
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(200, Json{{"orderCount", 9}}));
  test::await(provider->fetchSalesData());
  EXPECT_EQ(provider->ordersState(), LoadState::Failed);
  EXPECT_EQ(provider->salesStatsState(), LoadState::Loaded);
  // 9 differs from the earlier 2, which proves that the statistics were read anew although the
  // orders failed.
  EXPECT_EQ((*provider->salesStats())["orderCount"], 9);
}

}  // namespace
}  // namespace quorlen::app
