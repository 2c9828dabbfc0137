/*
 * Drives the console's management provider against a scripted backend and checks the lists,
 * states, return values, notifications and log lines that result. Each test signs in, selects a
 * tenant and only then calls the provider, overriding backend routes where it needs a particular
 * reply. Tests of work in flight start a task without awaiting it, wait until its request has
 * arrived, and release the held reply later with answerHeld. Request counts are taken just before
 * a step, so that the difference afterwards belongs to that step alone.
 */
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/models/app_config.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/unit/console/console_backend_fixture.h"

namespace quorlen::app {
namespace {

using LoadState = ManagementProvider::LoadState;
using test::Reply;
using Json = nlohmann::ordered_json;

using ConsoleTenantSafetyTest = ConsoleBackendFixture;
using ConsoleOperationsTest = ConsoleBackendFixture;

TEST_F(ConsoleTenantSafetyTest, AFormerTenantsReplyIsDroppedAndAFailureUnderTheNewOneShowsNoOldRow) {
  signIn("admin@quorlen.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  test::await(provider->fetchEmployees());
  ASSERT_EQ(provider->employeesState(), LoadState::Loaded);
  ASSERT_FALSE(provider->employees().empty());

  // A read of Acme is still on its way when the operator moves to Chef Club.
  backend.on("GET", "/auth/company/users", Reply::never());
  // Taken before the fetch starts, so that before + 1 can only mean that this read has arrived,
  // and not one made while signing in or switching.
  const std::size_t before = backend.requestCount();
  async::Task<void> late = provider->fetchEmployees();
  // Without this wait the tenant could change before the request was sent, and the test would no
  // longer cover a reply that crosses the switch.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  switchTenant("DEMO_NICHE_CHEF_KEY");
  EXPECT_TRUE(provider->employees().empty());
  EXPECT_EQ(provider->employeesState(), LoadState::NotLoaded);

  // Reset after the switch, so that whatever the switch itself announced is not counted and the
  // zero expected below speaks for the late reply alone.
  notifications = 0;
  // The reply is a success with one row in it. An empty list afterwards therefore shows that the
  // provider discarded the row, not that there was nothing to show.
  backend.answerHeld(Reply::json(200, Json::array({Json{{"_id", "b2b-user"}, {"fullName", "Bruno Alves"}}})));
  // The task still runs to its end after its result has become useless. Awaiting it makes sure the
  // provider is finished with the reply before the list is checked.
  test::await(late);
  EXPECT_TRUE(provider->employees().empty());
  EXPECT_EQ(provider->employeesState(), LoadState::NotLoaded);
  EXPECT_EQ(notifications, 0);

  // Chef Club's own read fails: still no Acme row, and the failure shows.
  backend.on("GET", "/auth/company/users", Reply::json(500, Json{{"error", "indisponível"}}));
  // The same route now fails under the new tenant, so the state goes from NotLoaded to Failed. The
  // dropped reply above must leave no trace that would make this look like a loaded list.
  test::await(provider->fetchEmployees());
  EXPECT_TRUE(provider->employees().empty());
  EXPECT_EQ(provider->employeesState(), LoadState::Failed);
}

TEST_F(ConsoleTenantSafetyTest, AnOperationOfTheFormerTenantStillAnswersButChangesNothing) {
  signIn("admin@quorlen.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  test::await(provider->fetchModerationReports());
  ASSERT_EQ(provider->moderationReports().size(), 3u);

  // Holds the dismissal open, so that the tenant can change between the request and its answer.
  backend.on("DELETE", "/moderation/reports/:id", Reply::never());
  const std::size_t before = backend.requestCount();
  async::Task<bool> dismiss = provider->dismissReport("report-1");
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  switchTenant("DEMO_NICHE_CHEF_KEY");
  // The new tenant's only report deliberately has the same id as the one being dismissed. If the
  // late answer removed by id from whatever list is held, the size would drop from 1 to 0.
  backend.on("GET", "/moderation/reports", Reply::json(200, Json::array({Json{{"_id", "report-1"}}})));
  test::await(provider->fetchModerationReports());
  backend.answerHeld(Reply::json(200, Json::object()));
  // The caller still learns that the server accepted the deletion; only the change to the local
  // list is left out.
  EXPECT_TRUE(test::await(dismiss));
  EXPECT_EQ(provider->moderationReports().size(), 1u);
}

TEST_F(ConsoleTenantSafetyTest, OverlappingLoadsKeepLoadingUntilTheLastEnds) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // The first read of the employees is answered at once and the second is held. The two loads thus
  // end at different times: the first can be awaited to its end while the second is still open.
  backend.onSequence("GET", "/auth/company/users", {Reply::json(200, Json::array()), Reply::never()});
  const std::size_t before = backend.requestCount();
  async::Task<void> first = provider->loadAllData();
  // Replies are handed out in order, so the first load has to reach the backend before the second
  // one starts.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  async::Task<void> second = provider->loadAllData();
  test::await(first);
  // The first load has ended at this point. A plain flag cleared by whichever load finishes first
  // would already read false here.
  EXPECT_TRUE(provider->isLoading());
  EXPECT_FALSE(second.done());

  // Notifications are numbered from 1 by seen, and fallsAt keeps the number of the first one at
  // which the flag was down. Had the flag fallen at the third of five, fallsAt would be 3 and seen
  // 5, and the comparison at the end would fail.
  int fallsAt = -1;
  int seen = 0;
  // Added only after the first load has ended, so that its notifications are not numbered.
  ui::ListenerHandle watch = provider->addListener([&] {
    ++seen;
    if (!provider->isLoading() && fallsAt < 0) fallsAt = seen;
  });
  backend.answerHeld(Reply::json(200, Json::array()));
  test::await(second);
  EXPECT_FALSE(provider->isLoading());
  // The flag falls with the last notification of the second load.
  EXPECT_EQ(fallsAt, seen);
}

TEST_F(ConsoleOperationsTest, IdsStayOneSegmentInEveryPath) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // The wildcard method lets one stub answer both the PUT and the DELETE of an employee. The stubs
  // accept any id, so the test can use one that the demo data does not have.
  for (const char* pattern : {"/api/b2b/employees/:id", "/moderation/reports/:id"}) {
    backend.on("*", pattern, Reply::json(200, Json::object()));
  }
  const std::size_t before = backend.requestCount();
  // The slash in the id is the point: sent as it is, it would give /api/b2b/employees/a/b, a path
  // with one segment more. Encoded as %2F it stays inside the id's segment.
  EXPECT_TRUE(test::await(provider->updateEmployee("a/b", "manager", std::string("Vendas"))));
  EXPECT_TRUE(test::await(provider->removeEmployee("a/b")));
  EXPECT_TRUE(test::await(provider->dismissReport("a/b")));
  std::vector<test::RecordedRequest> sent = requestsSince(before);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method + " " + sent[0].path, "PUT /api/b2b/employees/a%2Fb");
  EXPECT_EQ(sent[0].json(), (Json{{"role", "manager"}, {"department", "Vendas"}}));
  // The tenant key is left off the employee routes but goes with the moderation route, as the last
  // check shows.
  EXPECT_FALSE(sent[0].header("x-api-key").has_value());
  EXPECT_EQ(sent[1].method + " " + sent[1].path, "DELETE /api/b2b/employees/a%2Fb");
  EXPECT_EQ(sent[2].method + " " + sent[2].path, "DELETE /moderation/reports/a%2Fb");
  EXPECT_EQ(sent[2].header("x-api-key"), "DEMO_B2B_ACME_KEY");
}

TEST_F(ConsoleOperationsTest, EmployeeChangesWorkOnTheListAndReloadNames) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  test::await(provider->fetchEmployees());
  test::await(provider->fetchDepartmentsAndRegions());
  // Looks the row up afresh on each call and returns a copy, so no reference into the provider's
  // list is held across an operation that changes it.
  auto employee = [&](const std::string& id) -> std::optional<nlohmann::json> {
    for (const auto& e : provider->employees()) {
      if (e["_id"] == id) return e;
    }
    return std::nullopt;
  };

  // The three requests awaited below are the PUT and two reads for the department and region
  // names.
  std::size_t before = backend.requestCount();
  EXPECT_TRUE(test::await(provider->updateEmployee("b2b-eva", "manager", std::string("Tecnologia"))));
  ASSERT_TRUE(employee("b2b-eva"));
  EXPECT_EQ((*employee("b2b-eva"))["role"], "manager");
  EXPECT_EQ((*employee("b2b-eva"))["department"], "Tecnologia");
  // The region was not part of the update, so it has to survive: the change is laid over the held
  // row and does not replace it.
  EXPECT_EQ((*employee("b2b-eva"))["region"], "Nordeste");
  // The names reload without being awaited.
  EXPECT_TRUE(backend.waitForRequests(before + 3));

  // The size before the removal serves twice: the removal leaves count - 1, and the import below
  // brings it back to count by creating one employee.
  const std::size_t count = provider->employees().size();
  EXPECT_TRUE(test::await(provider->removeEmployee("b2b-fabio")));
  EXPECT_EQ(provider->employees().size(), count - 1);
  EXPECT_FALSE(employee("b2b-fabio"));
  // Gone on the server: a second removal is refused and changes nothing.
  EXPECT_FALSE(test::await(provider->removeEmployee("b2b-fabio")));
  // A refused removal is told to the caller by the false result and leaves no error line in the
  // log.
  EXPECT_TRUE(errorLines().empty());

  // The first row is a new address and is created. The second has the address of an existing
  // employee and is otherwise empty, which counts as an update. The new department and region
  // occur only in the first row, so finding them below shows that the names were read again as
  // well.
  std::optional<nlohmann::json> imported = test::await(provider->importEmployeesCsv(
      "email,fullName,role,department,region\nnovo@acme.demo,Novo Nome,user,Logística,Centro-Oeste\n"
      "eva@acme.demo,,,,\n"));
  ASSERT_TRUE(imported);
  EXPECT_EQ((*imported)["createdCount"], 1);
  EXPECT_EQ((*imported)["updatedCount"], 1);
  EXPECT_EQ(provider->employees().size(), count);
  EXPECT_NE(std::find(provider->departments().begin(), provider->departments().end(), "Logística"),
            provider->departments().end());
  EXPECT_NE(std::find(provider->regions().begin(), provider->regions().end(), "Centro-Oeste"),
            provider->regions().end());

  // An id that is not in the list: accepted, nothing else happens.
  backend.on("PUT", "/api/b2b/employees/:id", Reply::json(200, Json::object()));
  before = backend.requestCount();
  notifications = 0;
  EXPECT_TRUE(test::await(provider->updateEmployeeRole("ghost", "manager")));
  // Gives a request that was sent without being awaited the time to arrive, so that the count
  // below would expose a needless reload. The round trip itself does not add to the count.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before + 1);
  EXPECT_EQ(notifications, 0);

  // A 200 is an import the backend applied, whatever its body: the lists
  // are read again and the reply is no failure. A refusal is one.
  struct Case {
    Reply reply;
    // An empty optional stands for a refused import. A JSON null is something else: the import was
    // applied, but its body was not JSON. Code that treats the two alike would report a successful
    // import as failed.
    std::optional<nlohmann::json> answer;
  };
  const std::vector<Case> cases = {
      {Reply::json(200, Json::array()), nlohmann::json::array()},
      {Reply::bytes(200, "ok", "text/plain"), nlohmann::json()},
      {Reply::json(500, Json{{"error", "x"}}), std::nullopt},
  };
  for (const Case& c : cases) {
    backend.on("POST", "/api/b2b/employees/bulk-update", c.reply);
    before = backend.requestCount();
    EXPECT_EQ(test::await(provider->importEmployeesCsv("email\nx@acme.demo\n")), c.answer);
    backend.roundTrip();
    // An optional that holds a JSON null still counts as set, so the plain-text reply expects 4
    // requests: the POST and three reads for employees, departments and regions. The 500 expects
    // the POST only.
    EXPECT_EQ(backend.requestCount(), before + (c.answer ? 4 : 1));
  }
}

TEST_F(ConsoleOperationsTest, NumericEmployeeIdsMatchTheirText) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // Ids arrive both as numbers and as strings. "42x" is there because a comparison that parsed
  // leading digits would take it for 42.
  backend.on("GET", "/auth/company/users",
             Reply::json(200, Json::array({{{"_id", 42}, {"fullName", "Ana"}, {"role", "user"}},
                                           {{"_id", "42x"}, {"fullName", "Bia"}, {"role", "user"}},
                                           {{"_id", 7}, {"fullName", "Caio"}, {"role", "user"}}})));
  backend.on("*", "/api/b2b/employees/:id", Reply::json(200, Json::object()));
  test::await(provider->fetchEmployees());
  ASSERT_EQ(provider->employees().size(), 3u);

  // The caller passes ids as text while this row holds the number 42. Comparing the JSON values
  // directly would find no match, since a number and a string are never equal in JSON.
  EXPECT_TRUE(test::await(provider->updateEmployee("42", "manager", std::string("Vendas"))));
  EXPECT_EQ(provider->employees()[0]["role"], "manager");
  EXPECT_EQ(provider->employees()[0]["department"], "Vendas");
  EXPECT_EQ(provider->employees()[1]["role"], "user") << "\"42x\" is another employee";

  EXPECT_TRUE(test::await(provider->removeEmployee("7")));
  ASSERT_EQ(provider->employees().size(), 2u);
  // The ids keep the type they arrived with: matching by text must not rewrite 42 as "42".
  EXPECT_EQ(provider->employees()[0]["_id"], 42);
  EXPECT_EQ(provider->employees()[1]["_id"], "42x");
}

TEST_F(ConsoleOperationsTest, LogoUploadAsksWithAnEncodedTypeAndSendsOnlyItsContentType) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  std::size_t before = backend.requestCount();
  nlohmann::json intent = test::await(provider->getBrandingUploadIntent("image/svg+xml"));
  std::vector<test::RecordedRequest> sent = requestsSince(before);
  ASSERT_EQ(sent.size(), 1u);
  // The slash becomes %2F and the plus %2B. A bare plus in a query is commonly decoded as a space,
  // which would turn the type into "image/svg xml".
  EXPECT_EQ(sent[0].query, "contentType=image%2Fsvg%2Bxml");
  // Has to hold before the next line, because get<std::string>() throws on a value that is not a
  // string.
  ASSERT_TRUE(intent["uploadUrl"].is_string());
  const std::string uploadUrl = intent["uploadUrl"].get<std::string>();

  before = backend.requestCount();
  test::await(provider->uploadLogoToR2(uploadUrl, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"));
  sent = requestsSince(before);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PUT");
  EXPECT_EQ(sent[0].header("Content-Type"), "image/svg+xml");
  // The signed address carries its own authorisation, so neither the session's token nor the
  // tenant key may go out with the upload.
  EXPECT_FALSE(sent[0].header("Authorization").has_value());
  EXPECT_FALSE(sent[0].header("x-api-key").has_value());
  EXPECT_EQ(sent[0].body, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");

  // A refused upload raises its status and body; the signed address stays
  // out of the log.
  const std::string forged = uploadUrl.substr(0, uploadUrl.find("X-Amz-Signature=")) + "X-Amz-Signature=forged";
  // EXPECT_THROW would not give access to the message, which is checked here along with the type.
  // ADD_FAILURE is reached only when the upload returns normally.
  try {
    test::await(provider->uploadLogoToR2(forged, "png", "image/png"));
    ADD_FAILURE() << "the upload did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "HTTP 403: denied");
  }
  EXPECT_TRUE(logs.contains("Error uploadLogoToR2: HTTP 403: denied"));
  EXPECT_FALSE(logs.contains("X-Amz-Signature"));

  // A refused file type surfaces as the bare message, without the HTTP status that a failed upload
  // puts in front.
  try {
    test::await(provider->getBrandingUploadIntent("image/gif"));
    ADD_FAILURE() << "the intent did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Tipo de arquivo não permitido.");
  }
  EXPECT_TRUE(logs.contains("Error getBrandingUploadIntent: Tipo de arquivo não permitido."));
}

TEST_F(ConsoleOperationsTest, SsoSaveTakesTheRepliesMembersAndKeepsTheScimToken) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // No settings held yet: the server revoked the former token, so the new one
  // is kept with the default settings.
  notifications = 0;
  std::optional<std::string> first = test::await(provider->generateScimToken());
  ASSERT_TRUE(first);
  ASSERT_TRUE(provider->ssoConfig());
  // Default fields with only the token set. Comparing whole field sets shows that generating a
  // token filled in nothing else.
  SsoConfigModel::Fields defaults;
  defaults.scimToken = first;
  EXPECT_EQ(provider->ssoConfig()->fields(), defaults);
  EXPECT_EQ(notifications, 1);

  // Reading the settings back yields the same token, so the one held locally is the one the server
  // stored.
  test::await(provider->fetchSsoConfig());
  ASSERT_TRUE(provider->ssoConfig());
  EXPECT_EQ(provider->ssoConfig()->scimToken(), first);

  struct Case {
    const char* name;
    Json reply;
    bool saved;
  };
  // Each reply has status 200, so the body alone decides whether the save counts. Missing
  // settings, or an issuer that is a number, make it a failure.
  const std::vector<Case> cases = {
      {"settings without members", Json{{"ssoConfig", Json{{"enabled", true}}}}, true},
      {"no settings", Json::object(), false},
      {"a member of the wrong type", Json{{"ssoConfig", Json{{"issuer", 5}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/auth/sso/config", Reply::json(200, c.reply));
    // A copy from before the call. Comparing against it would reveal a refused reply that had been
    // applied in part.
    const std::optional<SsoConfigModel> held = provider->ssoConfig();
    EXPECT_EQ(test::await(provider->updateSsoConfig(true, "oidc", "https://idp/x", "iss", "CERT")), c.saved);
    if (c.saved) {
      // The reply names only "enabled". The type, address, issuer and certificate must therefore
      // come from the values sent, and the token from the settings held before.
      EXPECT_EQ(provider->ssoConfig()->fields(),
                (SsoConfigModel::Fields{true, "oidc", "https://idp/x", "iss", "CERT", first}));
    } else {
      EXPECT_EQ(provider->ssoConfig(), held);
    }
  }

  // A new token replaces the held one in place while the other settings are already loaded.
  std::optional<std::string> second = test::await(provider->generateScimToken());
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(provider->ssoConfig()->scimToken(), second);
}

TEST_F(ConsoleOperationsTest, SecretsOfUnreadableRepliesNeverReachTheLog) {
  signIn("admin@quorlen.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // The string "yes" stands where a boolean is expected, so reading the settings fails after the
  // body, secret included, has been parsed.
  backend.on("GET", "/auth/sso/config",
             Reply::json(200, Json{{"ssoConfig", Json{{"enabled", "yes"}}}, {"scimToken", "scim-leak-0001"}}));
  backend.on(
      "GET", "/api/b2b/lrs",
      Reply::json(200, Json{{"lrsEndpoint", "https://lrs"}, {"authPassword", "lrs-leak-0002"}, {"isEnabled", "yes"}}));
  // The closing brace is missing, so this reply fails in the JSON parser itself. Exception texts
  // of a parser can quote input, which is why such a message must not be logged unfiltered.
  backend.on("POST", "/auth/sso/scim-token", Reply::text(200, "{\"scimToken\": \"scim-leak-0003\""));
  test::await(provider->fetchSsoConfig());
  test::await(provider->fetchLrsConfig());
  EXPECT_EQ(test::await(provider->generateScimToken()), std::nullopt);
  EXPECT_EQ(provider->ssoConfigState(), ManagementProvider::LoadState::Failed);
  EXPECT_TRUE(logs.contains("Error fetching SSO config: "));
  EXPECT_TRUE(logs.contains("Error fetching LRS config: "));
  EXPECT_TRUE(logs.contains("Error generating SCIM token: "));
  // "leak" is common to the three secrets. A log line that quoted only a shortened piece, such as
  // "leak-00", would pass the full-length checks but not this one.
  for (const char* secret : {"scim-leak-0001", "lrs-leak-0002", "scim-leak-0003", "leak"}) {
    EXPECT_FALSE(logs.contains(secret)) << secret;
  }
}

TEST_F(ConsoleOperationsTest, BrandingReplyIsLaidOverTheConfigurationInUse) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // The reply below does not mention this setting, so its value after the save shows whether the
  // reply was merged or taken as the whole configuration.
  ASSERT_TRUE(auth->configNotifier().value().enableTrainingProgress());
  std::vector<bool> loadingSeen;
  ui::ListenerHandle watch = provider->addListener([&] { loadingSeen.push_back(provider->isLoading()); });

  // A server that answers only the branding keys.
  backend.on("PUT", "/api/b2b/company/branding",
             Reply::json(200, Json{{"config",
                                    {{"app_name", "Acme Nova"},
                                     {"primary_color", "#112233"},
                                     {"allowed_tags", {"vendas"}},
                                     {"logo_light", nullptr},
                                     {"logo_dark", "https://cdn/logo-dark.png"}}}}));
  EXPECT_TRUE(test::await(provider->updateCompanyBranding("Acme Nova", "#112233", {"vendas"}, std::nullopt,
                                                          std::string("https://cdn/logo-dark.png"))));
  // Exactly two notifications are expected, one with the flag up and one with it down again.
  EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false}));
  const AppConfig& config = auth->configNotifier().value();
  EXPECT_EQ(config.appName(), "Acme Nova");
  EXPECT_EQ(config.primaryColor(), "#112233");
  EXPECT_EQ(config.logoDark(), "https://cdn/logo-dark.png");
  EXPECT_TRUE(config.enableTrainingProgress());
  EXPECT_EQ(provider->error(), std::nullopt);

  struct Case {
    Reply reply;
    std::string error;
  };
  // Three kinds of failure: no message from the server gives the fallback text, a server message
  // is shown as it is, and a 200 whose config is not an object is reported as a connection error.
  const std::vector<Case> cases = {
      {Reply::json(500, Json::object()), "Falha ao salvar customizações visuais"},
      {Reply::json(403, Json{{"error", "Sem permissão"}}), "Sem permissão"},
      {Reply::json(200, Json{{"config", "texto"}}), "Erro de conexão: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    backend.on("PUT", "/api/b2b/company/branding", c.reply);
    EXPECT_FALSE(test::await(provider->updateCompanyBranding("X", "#000000", {}, std::nullopt, std::nullopt)));
    ASSERT_TRUE(provider->error());
    // rfind with position 0 can match only at the start, so this is a prefix test. The third
    // message goes on with details that the test does not pin down.
    EXPECT_EQ(provider->error()->rfind(c.error, 0), 0u) << *provider->error();
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(auth->configNotifier().value().appName(), "Acme Nova");
  }
}

TEST_F(ConsoleOperationsTest, ModerationVideoAndOrderChanges) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  test::await(provider->fetchModerationReports());
  test::await(provider->fetchPendingApprovals());
  ASSERT_EQ(provider->moderationReports().size(), 3u);
  ASSERT_EQ(provider->pendingApprovals().size(), 2u);

  // Two reports are of the same video: both go, the third stays.
  backend.on("DELETE", "/videos/:id", Reply::json(200, Json::object()));
  // The stub answers the DELETE without touching the demo reports, so the shorter list comes from
  // the provider's own removal and not from reading the reports again.
  EXPECT_TRUE(test::await(provider->removeVideoFromModeration("demo-acme-2")));
  ASSERT_EQ(provider->moderationReports().size(), 1u);
  EXPECT_EQ(provider->moderationReports().front()["_id"], "report-3");

  const std::size_t before = backend.requestCount();
  // An empty selection is refused locally: the result is false and no request goes out.
  EXPECT_FALSE(test::await(provider->deleteBatchVideos({})));
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);

  backend.on("POST", "/ecommerce/admin/orders/:id/moderate", Reply::json(400, Json{{"error", "Status inválido."}}));
  EXPECT_FALSE(test::await(provider->moderateOrder("order-acme-000001", "approved")));
  EXPECT_EQ(provider->pendingApprovals().size(), 2u);
  EXPECT_TRUE(logs.contains("Error moderating order: Status inválido."));

  // Clears the refusing stub and puts the demo data back in full. The provider keeps the two
  // approvals it fetched earlier, so the accepted rejection below takes the list from 2 to 1.
  backend.reset();
  test::installSampleData(backend);
  test::installConsoleSampleData(backend);
  test::installShopAdminSampleData(backend);
  EXPECT_TRUE(test::await(provider->moderateOrder("order-acme-000001", "rejected", std::string("Sem estoque"))));
  ASSERT_EQ(provider->pendingApprovals().size(), 1u);
  EXPECT_EQ(provider->pendingApprovals()[0]["_id"], "order-acme-000002");
  std::vector<test::RecordedRequest> sent = backend.requests();
  // back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().path, "/ecommerce/admin/orders/order-acme-000001/moderate");
  EXPECT_EQ(sent.back().json(), (Json{{"status", "rejected"}, {"rejectionReason", "Sem estoque"}}));
}

}  // namespace
}  // namespace quorlen::app
