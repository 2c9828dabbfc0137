/*
 * Exercises the account operations of a session against a scripted backend: password, SSO and LMS
 * sign-in, registration, profile changes, top-ups and gifts. Many tests are tables whose rows set
 * up a reply, run one operation and compare the returned text, then the user in memory, the stored
 * copies, the requests sent and the log. For operations that return a text, an empty optional is
 * success and a value is the failure text. Rows of a table share one session, log and store, so
 * their order can matter and counts are often compared with a mark taken just before the call.
 * Sign-outs that overlap a write are staged with the secure store's delay and the fake clock.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/models/model_decode_error.h"
#include "tests/unit/session/session_fixture.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using test::Reply;

using Text = std::optional<std::string>;
using namespace std::chrono_literals;

// Only the balance varies. The record carries no config and no token, so a test that needs a
// tenant configuration adds it to its own copy, and the token is handed over separately.
json learnerRecord(std::int64_t coins) {
  return json{
      {"id", "u-7"},    {"email", "lia@acme.demo"},     {"username", "lia"},        {"bio", "Olá"}, {"role", "user"},
      {"coins", coins}, {"company_id", "company-acme"}, {"preferredLanguage", "pt"}};
}

// The operation's outcome as success or not, so operations of every result
// type fit one table.
async::Task<bool> succeeded(async::Task<Text> operation) { co_return !(co_await operation); }
// A void operation has no outcome to report, so reaching its end counts as true. The task is taken
// by value so that it lives in the coroutine frame while it is awaited.
async::Task<bool> finished(async::Task<void> operation) {
  co_await operation;
  co_return true;
}

// Both helpers act on the fixture's one session, so what they change is still there for the next
// row of a table.
class AccountOperationsTest : public SessionFixture {
 protected:
  // Signs in without a request (the SSO hand-over).
  void adopt(const json& record, const std::string& token = "sso-token-77") {
    // Returns once the user is signed in. An exception from a record that cannot be decoded comes
    // out of here, which the SSO test relies on.
    run(auth->ssoLoginSuccess(token, record));
  }

  // Starts the operation with the secure store holding its calls open on the
  // fake clock, signs out completely while the operation writes the token,
  // then lets that write land.
  bool signOutWhileTheTokenIsWritten(const std::function<async::Task<bool>()>& start) {
    // Taken before the start, so that exactly one more call means the operation has reached its
    // own token write.
    const int calls = secure.callCount();
    // The delay has to be in place before the operation starts, or its write would finish before
    // the sign-out could overlap it.
    secure.setDelay(1s);
    async::Task<bool> operation = start();
    // Waits for the call itself rather than for a fixed time, because an operation may first have
    // to complete a request to the backend.
    EXPECT_TRUE(test::pumpUntil([&] { return secure.callCount() == calls + 1; }, 120s)) << logs.joined();
    // Lifts the delay for later calls only. The open write keeps its second, while the sign-out's
    // own calls to the store complete without the clock moving.
    secure.setDelay(0ms);
    run(auth->logout());
    // Shows that the overlap really happened: the sign-out is complete and the operation is still
    // waiting on its write.
    EXPECT_FALSE(operation.done());
    // Moves the clock by the whole delay, which releases the write and lets the operation resume
    // with nobody signed in.
    clock.advance(1s);
    return run(std::move(operation), 120s);
  }
};

// The first row expects the tenant that init picked, and a sign-out keeps the current tenant, so
// that row has to run before the ones that switch to another.
TEST_F(AccountOperationsTest, SignInSendsTheCredentialsAndChoosesTheTenantByRole) {
  // The key must be stored before init runs, since init derives the tenant from it; here it leads
  // to company-chef.
  run(preferences->setString("api_key", kNicheKey));
  run(auth->init());
  ASSERT_EQ(auth->companyId(), "company-chef");

  struct Case {
    std::string email;
    std::string token;
    std::string key;
    std::string companyId;
    // The tenant keys sent with discovery requests, in order. An empty list means that sign-in
    // must not ask for discovery at all.
    std::vector<std::string> discoveredWith;
  };
  const std::vector<Case> cases = {
      // A learner whose record carries no tenant key stays where she is.
      {"ana@quorlen.demo", "demo-token-social-user", kNicheKey, "company-chef", {}},
      {"bruno@acme.demo", "demo-token-b2b-user", kB2bKey, "company-acme", {kB2bKey}},
      // Operators always land on the public tenant, whatever their record says.
      {"diego@acme.demo", "demo-token-b2b-adm", publicKey(), "default", {publicKey()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    // Each row needs a fresh request record, because exactly one login request is expected below.
    // The sample accounts are installed again after the reset.
    backend.reset();
    test::installSampleData(backend);
    authenticatedCalls = 0;

    EXPECT_EQ(run(auth->login(c.email, kPassword)), std::nullopt) << logs.joined();
    auto sent = requestsTo("/auth/login");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, so the order of the members is checked as well as their
    // values.
    EXPECT_EQ(sent[0].body, R"({"email":")" + c.email + R"(","password":"demo1234"})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(sent[0].header("Authorization"));
    // A tenant key is already in use at this point, so its absence shows that sign-in leaves it
    // out on purpose.
    EXPECT_FALSE(sent[0].header("x-api-key"));

    EXPECT_EQ(auth->getToken(), c.token);
    EXPECT_EQ(secure.contents().at("token"), c.token);
    // The token belongs in the secure store alone; the user record kept in the preferences must
    // not hold a second copy.
    EXPECT_FALSE(storedUser().contains("token"));
    EXPECT_EQ(storedUser()["email"], c.email);
    EXPECT_EQ(auth->currentApiKey(), c.key);
    EXPECT_EQ(preferences->getString("api_key"), c.key);
    EXPECT_EQ(auth->companyId(), c.companyId);
    std::vector<std::string> discovered;
    // A discovery request sent without a key is recorded as an empty string, so it fails the
    // comparison instead of going unnoticed.
    for (const auto& r : requestsTo("/auth/discover")) discovered.push_back(r.header("x-api-key").value_or(""));
    EXPECT_EQ(discovered, c.discoveredWith);
    // The user's own configuration wins over the discovered one.
    EXPECT_EQ(auth->configNotifier().value(), *auth->currentUser()->config());
    // The counter was zeroed for this row, so a sign-in announces itself once, whether or not
    // discovery was part of it.
    EXPECT_EQ(authenticatedCalls, 1);
    run(auth->logout());
  }
  // The log collects the lines of every row, so one search at the end covers all three sign-ins.
  EXPECT_EQ(logs.joined().find(kPassword), std::string::npos);
}

// Failures fall into three groups. Status 429 or the rate limit code gives a fixed marker, a
// readable refusal gives the backend's own text or a general one, and a reply that cannot be used
// gives the connection text. Only the last group is logged, and it includes a 200 whose token or
// user is missing or of the wrong type.
TEST_F(AccountOperationsTest, SignInFailuresGiveTheirTextsAndSignNobodyIn) {
  struct Case {
    const char* name;
    Reply reply;
    std::string expected;
    bool logged;
  };
  const json user = learnerRecord(1);
  const std::vector<Case> cases = {
      {"429", Reply::json(429, {{"error", "Devagar"}}), "RATE_LIMIT_EXCEEDED", false},
      {"code on another status", Reply::json(403, {{"code", "RATE_LIMIT_EXCEEDED"}, {"error", "x"}}),
       "RATE_LIMIT_EXCEEDED", false},
      {"401 with error", Reply::json(401, {{"error", "Senha incorreta."}}), "Senha incorreta.", false},
      {"401 with code only", Reply::json(401, {{"code", "BAD_PASSWORD"}}), "Falha no login.", false},
      {"401 without body", Reply::empty(401), "Erro de conexão com o servidor.", true},
      {"502 page", Reply::text(502, "<h1>Bad gateway</h1>", "text/html"), "Erro de conexão com o servidor.", true},
      {"200 without token", Reply::json(200, {{"user", user}}), "Erro de conexão com o servidor.", true},
      {"200 with a number token", Reply::json(200, {{"token", 42}, {"user", user}}), "Erro de conexão com o servidor.",
       true},
      {"200 without user", Reply::json(200, {{"token", "tok-abcd"}}), "Erro de conexão com o servidor.", true},
      {"200 with a bad user", Reply::json(200, {{"token", "tok-abcd"}, {"user", {{"coins", 1.5}}}}),
       "Erro de conexão com o servidor.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The newest handler for a route replaces the one before it, which is how each row gets its
    // own reply.
    backend.on("POST", "/auth/login", c.reply);
    // Without this mark, a login error logged by an earlier row could pass for one logged by this
    // row.
    const size_t mark = logs.lines().size();
    EXPECT_EQ(run(auth->login("lia@acme.demo", "s3cret-pass")), c.expected);
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_FALSE(preferences->containsKey("user"));
    // Matters most for the rows with a good token but no usable user: the token must not be stored
    // before the whole reply has been accepted.
    EXPECT_FALSE(secure.contents().contains("token"));
    const bool logged = logs.lines().size() > mark && logs.lines().back().starts_with("Login error: ");
    EXPECT_EQ(logged, c.logged) << logs.joined();
  }
  EXPECT_EQ(authenticatedCalls, 0);
  EXPECT_EQ(logs.joined().find("s3cret-pass"), std::string::npos);
}

// The rows depend on their order. Those before the SSO row run signed out and those after it
// signed in, which is why the two registrations differ in company_id: null first, then
// company-acme.
TEST_F(AccountOperationsTest, AccountRequestsCarryTheirMembersInOrderAndNoTenantKey) {
  // These replies only let the calls finish. Their results are ignored, and an empty object would
  // even count as a failed profile update; what matters here is what was sent. The second pattern
  // covers paths of two segments, such as the SSO discovery.
  backend.on("*", "/auth/:op", Reply::json(200, json::object()));
  backend.on("*", "/auth/:op/:step", Reply::json(200, json::object()));
  backend.on("POST", "/social/gift", Reply::json(200, json::object()));

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string method;
    std::string path;
    std::string body;
    // An empty value means the header must be absent. Registration stays without it even when a
    // user is signed in.
    std::optional<std::string> authorization;
  };
  const std::string bearer = "Bearer sso-token-77";
  const std::vector<Case> cases = {
      {"register signed out", [&] { run(auth->registerUser("e@x.io", "Full Name", "pw-123456", "nick")); }, "POST",
       "/auth/register",
       R"({"username":"nick","email":"e@x.io","password":"pw-123456","fullName":"Full Name","company_id":null,"role":"user"})",
       std::nullopt},
      {"forgot password", [&] { run(auth->forgotPassword("  e@x.io \n")); }, "POST", "/auth/forgot-password",
       R"({"email":"e@x.io"})", std::nullopt},
      {"SSO discovery", [&] { run(auth->discoverSso(" E@x.io ")); }, "POST", "/auth/sso/discover",
       R"({"email":" E@x.io "})", std::nullopt},
      {"sign in by SSO",
       [&] {
         // Gives the session a tenant key of its own, so that the later rows would show it if an
         // account request carried it.
         json record = learnerRecord(10);
         record["config"] = {{"app_name", "Acme"}, {"api_key", "ACME-KEY-1"}};
         adopt(record);
       },
       "", "", "", std::nullopt},
      {"register signed in", [&] { run(auth->registerUser("e@x.io", "Full Name", "pw-123456", "nick")); }, "POST",
       "/auth/register",
       R"({"username":"nick","email":"e@x.io","password":"pw-123456","fullName":"Full Name","company_id":"company-acme","role":"user"})",
       std::nullopt},
      {"profile, one member",
       [&] {
         // Members left unset are omitted from the body rather than sent as null, so this update
         // holds a single member.
         AuthService::ProfileUpdate update;
         update.preferredLanguage = "en";
         run(auth->updateProfile(update));
       },
       "PATCH", "/auth/profile", R"({"preferredLanguage":"en"})", bearer},
      {"profile, every member",
       [&] {
         // The members are set in another order than the body lists them, so the order comes from
         // the code that builds the request. An empty bio is still sent, because set and empty
         // differs from unset. The preferences go out whole: one value is given here, and the
         // other two appear as true.
         AuthService::ProfileUpdate update;
         update.preferredLanguage = "fr";
         update.preferences = app::UserPreferences({.showInLeaderboard = false});
         update.password = "new-pass-1";
         update.fullName = "Lia Costa";
         update.profilePicture = "https://img/p.png";
         update.bio = "";
         update.username = "lia2";
         run(auth->updateProfile(update));
       },
       "PATCH", "/auth/profile",
       R"({"username":"lia2","bio":"","profilePicture":"https://img/p.png","fullName":"Lia Costa","password":"new-pass-1","preferences":{"showInLeaderboard":false,"showLikes":true,"receiveNotifications":true},"preferredLanguage":"fr"})",
       bearer},
      {"recharge", [&] { run(auth->recharge(50)); }, "POST", "/auth/recharge", R"({"amount":50})", bearer},
      {"gift", [&] { run(auth->sendGift("v 1/2", "rose")); }, "POST", "/social/gift",
       R"({"videoId":"v 1/2","giftId":"rose"})", bearer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = backend.requestCount();
    c.call();
    // A row without a method only changes the session. It must reach its new state without sending
    // anything.
    if (c.method.empty()) {
      EXPECT_EQ(backend.requestCount(), before);
      continue;
    }
    auto sent = backend.requests();
    // Exactly one request for each call: no repeat and no follow-up. It is an assertion that stops
    // the test, since the last request is read next.
    ASSERT_EQ(sent.size(), before + 1);
    const auto& r = sent.back();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), c.authorization);
    EXPECT_FALSE(r.header("x-api-key"));
  }

  // The LMS hand-over sends its own token and nothing else of ours.
  backend.on("GET", "/auth/me", Reply::json(401, {{"error", "no"}}));
  // The SSO session is still open here with another token and a tenant key, so the checks can tell
  // the token passed in from the session's own.
  EXPECT_FALSE(run(auth->loginWithLtiToken("lms-token-5")));
  const auto me = backend.requests().back();
  EXPECT_EQ(me.method, "GET");
  EXPECT_EQ(me.path, "/auth/me");
  EXPECT_EQ(me.header("Authorization"), "Bearer lms-token-5");
  // A GET carries no body, so it has no content type to declare.
  EXPECT_FALSE(me.header("Content-Type"));
  EXPECT_FALSE(me.header("x-api-key"));
  for (const char* secret : {"pw-123456", "new-pass-1", "sso-token-77", "lms-token-5", "ACME-KEY-1"}) {
    EXPECT_EQ(logs.joined().find(secret), std::string::npos) << secret;
  }
}

// A readable refusal gives the backend's error text, or the operation's own general text when
// there is none. An unreadable reply gives a connection text and a log line. What counts as a
// usable success differs: registration accepts an empty 201, while the password request needs a
// JSON body and the profile update needs a user in it.
TEST_F(AccountOperationsTest, OperationsTurnEveryReplyIntoTheirResultTexts) {
  using Operation = std::function<Text()>;
  const Operation registerUser = [this] { return run(auth->registerUser("e@x.io", "N", "pw-123456", "n")); };
  const Operation forgot = [this] { return run(auth->forgotPassword("e@x.io")); };
  const Operation update = [this] {
    // Changes the bio alone, so a coin balance other than 40 after an update row would come from
    // the operation and not from the request.
    AuthService::ProfileUpdate changes;
    changes.bio = "nova";
    return run(auth->updateProfile(changes));
  };
  const Operation recharge = [this] { return run(auth->recharge(25)); };
  const Operation gift = [this] { return run(auth->sendGift("v1", "rose")); };

  struct Case {
    const char* name;
    Operation operation;
    std::string method;
    std::string path;
    Reply reply;
    Text expected;
    const char* logPrefix;  // set when the failure is logged
    // Each row starts with 40 coins. A readable newBalance replaces the balance: 65 after the
    // top-up, 30 after the gift. The value 65.0 is a real number and not an integer, so it is not
    // taken and 40 stays.
    std::int64_t coinsAfter;
  };
  const std::vector<Case> cases = {
      {"register 201", registerUser, "POST", "/auth/register", Reply::empty(201), std::nullopt, nullptr, 40},
      {"register 409", registerUser, "POST", "/auth/register", Reply::json(409, {{"error", "E-mail já cadastrado."}}),
       "E-mail já cadastrado.", nullptr, 40},
      {"register 400 bare", registerUser, "POST", "/auth/register", Reply::json(400, json::object()),
       "Erro desconhecido no cadastro.", nullptr, 40},
      {"register 500 page", registerUser, "POST", "/auth/register", Reply::text(500, "oops"),
       "Erro de conexão com o servidor.", "Registration error: ", 40},
      {"forgot 200", forgot, "POST", "/auth/forgot-password", Reply::json(200, {{"message", "ok"}}), std::nullopt,
       nullptr, 40},
      {"forgot 200 empty", forgot, "POST", "/auth/forgot-password", Reply::empty(200),
       "Erro de conexão com o servidor.", "ForgotPassword error: ", 40},
      {"forgot 404", forgot, "POST", "/auth/forgot-password", Reply::json(404, {{"error", "Não encontrado."}}),
       "Não encontrado.", nullptr, 40},
      {"forgot 500 bare", forgot, "POST", "/auth/forgot-password", Reply::json(500, json::object()),
       "Erro ao processar solicitação.", nullptr, 40},
      {"update 200", update, "PATCH", "/auth/profile", Reply::json(200, {{"user", {{"bio", "nova"}}}}), std::nullopt,
       nullptr, 40},
      {"update 200 without user", update, "PATCH", "/auth/profile", Reply::json(200, {{"ok", true}}),
       "Erro de conexão.", "Update profile error: ", 40},
      {"update 400", update, "PATCH", "/auth/profile", Reply::json(400, {{"error", "Bio longa."}}), "Bio longa.",
       nullptr, 40},
      {"update 500 bare", update, "PATCH", "/auth/profile", Reply::json(500, json::object()),
       "Falha ao atualizar perfil.", nullptr, 40},
      {"recharge 200", recharge, "POST", "/auth/recharge", Reply::json(200, {{"newBalance", 65}}), std::nullopt,
       nullptr, 65},
      // Credited by the backend: a reply without a readable balance is still
      // a top-up made (a retry would buy twice); the balance shown stays.
      {"recharge 200 without balance", recharge, "POST", "/auth/recharge", Reply::json(200, {{"ok", true}}),
       std::nullopt, nullptr, 40},
      {"recharge 200 real balance", recharge, "POST", "/auth/recharge", Reply::json(200, {{"newBalance", 65.0}}),
       std::nullopt, nullptr, 40},
      {"recharge 200 page", recharge, "POST", "/auth/recharge", Reply::text(200, "<h1>", "text/html"), std::nullopt,
       nullptr, 40},
      {"recharge 402 bare", recharge, "POST", "/auth/recharge", Reply::json(402, json::object()), "Falha na recarga.",
       nullptr, 40},
      {"recharge 400", recharge, "POST", "/auth/recharge", Reply::json(400, {{"error", "Valor inválido."}}),
       "Valor inválido.", nullptr, 40},
      {"gift 200", gift, "POST", "/social/gift", Reply::json(200, {{"newBalance", 30}}), std::nullopt, nullptr, 30},
      {"gift 200 without balance", gift, "POST", "/social/gift", Reply::json(200, {{"ok", true}}), std::nullopt,
       nullptr, 40},
      {"gift 400", gift, "POST", "/social/gift", Reply::json(400, {{"error", "Saldo insuficiente."}}),
       "Saldo insuficiente.", nullptr, 40},
      {"gift 500 bare", gift, "POST", "/social/gift", Reply::json(500, json::object()), "Falha ao enviar presente.",
       nullptr, 40},
      {"gift 502 page", gift, "POST", "/social/gift", Reply::text(502, "<h1>", "text/html"), "Erro de conexão.",
       "Send gift error: ", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signs in afresh for each row. Otherwise the 65 coins left by the first top-up would show in
    // the next row, which expects 40.
    adopt(learnerRecord(40));
    backend.on(c.method, c.path, c.reply);
    const size_t mark = logs.lines().size();
    EXPECT_EQ(c.operation(), c.expected);
    EXPECT_EQ(auth->currentUser()->coins(), c.coinsAfter);
    // The user in memory and the stored record have to agree, whether the operation succeeded or
    // failed.
    EXPECT_EQ(storedUser()["coins"], c.coinsAfter);
    // A refused or unreadable reply to one of these operations must not end the session.
    EXPECT_EQ(auth->getToken(), "sso-token-77");
    const auto lines = logs.lines();
    // The prefix is tested first because starts_with must not be given a null pointer.
    const bool logged = c.logPrefix && lines.size() > mark && lines.back().starts_with(c.logPrefix);
    EXPECT_EQ(logged, c.logPrefix != nullptr) << logs.joined();
  }
}

// The backend's 200 is the purchase: a local store that fails afterwards (a
// locked keyring) is logged and tried again, never a failed purchase.
TEST_F(AccountOperationsTest, AConfirmedTopUpOrGiftStandsWhenStoringItLocallyFails) {
  struct Case {
    const char* name;
    // Held as a function rather than a started task, so that the operation begins only after the
    // store has been told to fail.
    std::function<async::Task<Text>()> start;
    std::string path;
    std::int64_t balance;
  };
  const std::vector<Case> cases = {
      {"top-up", [this] { return auth->recharge(25); }, "/auth/recharge", 65},
      {"gift", [this] { return auth->sendGift("v1", "rose"); }, "/social/gift", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adopt(learnerRecord(40));
    backend.on("POST", c.path, Reply::json(200, {{"newBalance", c.balance}}));
    const std::size_t sent = requestsTo(c.path).size();
    // The failure applies to the next call to the store. It is set after the sign-in, whose own
    // write would otherwise use it up, so it hits the write that follows the confirmed purchase.
    secure.failNext("Secure storage unavailable: the collection is locked");
    EXPECT_EQ(run(c.start()), std::nullopt);
    // The failed local write must not send the purchase to the backend a second time.
    EXPECT_EQ(requestsTo(c.path).size(), sent + 1);
    EXPECT_EQ(auth->currentUser()->coins(), c.balance);
    EXPECT_TRUE(logs.contains("Error storing the user after a confirmed change: ")) << logs.joined();

    // Tried again on the clock, with the user as it is then.
    const int calls = secure.callCount();
    // The retry waits on the fake clock, so nothing happens until time is moved; five seconds are
    // enough to make it due.
    clock.advance(5s);
    ASSERT_TRUE(test::pumpUntil([&] { return secure.callCount() > calls; })) << logs.joined();
    // The call counter rises when a call opens, not when it ends. A round trip to the backend
    // gives the rest of the retry time to finish before the stored data is read.
    backend.roundTrip();
    EXPECT_EQ(storedUser()["coins"], c.balance);
    EXPECT_EQ(secure.contents().at("token"), "sso-token-77");
  }
}

// With no user there is nothing to send, so the answer is given locally. Gifts have a text of
// their own that asks the user to sign in.
TEST_F(AccountOperationsTest, SignedOutOperationsAnswerAtOnceWithoutARequest) {
  AuthService::ProfileUpdate update;
  update.bio = "x";
  EXPECT_EQ(run(auth->updateProfile(update)), "Não autenticado.");
  EXPECT_EQ(run(auth->recharge(10)), "Não autenticado.");
  EXPECT_EQ(run(auth->sendGift("v1", "rose")), "Faça login para enviar presentes!");
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(AccountOperationsTest, UnreachableBackendGivesTheConnectionTexts) {
  // Nothing is expected to listen on this loopback port, so connections fail. The address must be
  // configured before the service is built, because the service fixes its base at construction.
  app::DotEnv::instance().reset({{"API_BASE_URL", "http://127.0.0.1:1"}});
  ApiService unreachable;
  AuthService hub(unreachable, *preferences, secure, clock);
  // The SSO hand-over needs no request, so it works without a backend. It provides the signed-in
  // user without whom the profile, top-up and gift calls would answer before trying to connect.
  run(hub.ssoLoginSuccess("sso-token-77", learnerRecord(5)));
  AuthService::ProfileUpdate update;
  update.password = "n3w-password";

  EXPECT_EQ(run(hub.login("a@b.c", "pw-123456")), "Erro de conexão com o servidor.");
  EXPECT_EQ(run(hub.registerUser("a@b.c", "A", "pw-123456", "a")), "Erro de conexão com o servidor.");
  EXPECT_EQ(run(hub.forgotPassword("a@b.c")), "Erro de conexão com o servidor.");
  // Here the empty optional is the failure: discovery returns an object or nothing, not a text.
  EXPECT_EQ(run(hub.discoverSso("a@b.c")), std::nullopt);
  EXPECT_EQ(run(hub.updateProfile(update)), "Erro de conexão.");
  EXPECT_EQ(run(hub.recharge(10)), "Erro de conexão.");
  EXPECT_EQ(run(hub.sendGift("v1", "rose")), "Erro de conexão.");
  // A refresh returns nothing, so its failure can be seen only in the log lines checked below.
  run(hub.refreshProfile());
  EXPECT_EQ(run(hub.loginWithLtiToken("lms-token-5")), false);

  for (const char* prefix : {"Login error: ", "Registration error: ", "ForgotPassword error: ", "Discover SSO error: ",
                             "Update profile error: ", "Recharge error: ", "Send gift error: ",
                             "Refresh profile error: ", "LTI token login error: "}) {
    EXPECT_TRUE(logs.contains(prefix)) << prefix;
  }
  // After nine failed operations, a refused sign-in among them, the first session is still intact
  // with its balance and token.
  EXPECT_EQ(hub.currentUser()->coins(), 5);
  EXPECT_EQ(hub.getToken(), "sso-token-77");
  const std::string all = logs.joined();
  for (const char* secret : {"pw-123456", "n3w-password", "sso-token-77", "lms-token-5"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

TEST_F(AccountOperationsTest, ProfileUpdateTakesTheRepliedMembersAndKeepsTheRest) {
  json record = learnerRecord(40);
  // The reply below has no config, so this one shows that the tenant configuration survives an
  // update.
  record["config"] = {{"app_name", "Acme"}};
  adopt(record);
  // Mixes members a profile update may change with ones it must not: coins, role and email are
  // replied with other values and have to be ignored. The bio is missing from the reply and keeps
  // its old text.
  json replied = {{"username", "lia.c"},
                  {"firstName", "Lia"},
                  {"lastName", nullptr},
                  {"fullName", "Lia Costa"},
                  {"preferences", {{"showLikes", false}}},
                  {"preferredLanguage", "es"},
                  {"coins", 9999},
                  {"role", "admin"},
                  {"email", "other@x.io"}};
  backend.on("PATCH", "/auth/profile", Reply::json(200, {{"user", replied}}));
  AuthService::ProfileUpdate update;
  update.username = "lia.c";
  ASSERT_EQ(run(auth->updateProfile(update)), std::nullopt);

  const app::UserModel& user = *auth->currentUser();
  EXPECT_EQ(user.username(), "lia.c");
  EXPECT_EQ(user.firstName(), "Lia");
  EXPECT_EQ(user.fullName(), "Lia Costa");
  EXPECT_EQ(user.bio(), "Olá");
  EXPECT_FALSE(user.preferences()->showLikes());
  EXPECT_EQ(user.preferredLanguage(), "es");
  EXPECT_EQ(user.coins(), 40);
  EXPECT_EQ(user.role(), "user");
  EXPECT_EQ(user.email(), "lia@acme.demo");
  EXPECT_EQ(user.token(), "sso-token-77");
  EXPECT_EQ(user.config()->appName(), "Acme");
  EXPECT_EQ(storedUser()["username"], "lia.c");
  EXPECT_EQ(secure.contents().at("token"), "sso-token-77");
}

// The record brings its own configuration and key, so the tenant is complete without asking the
// backend, and the request count stays at zero.
TEST_F(AccountOperationsTest, SsoSignInAdoptsTheTenantKeyWithoutDiscovery) {
  json record = learnerRecord(3);
  record["config"] = {{"app_name", "Acme SSO"}, {"model", "b2b"}, {"api_key", "ACME-SSO-KEY"}};
  adopt(record);
  EXPECT_EQ(auth->getToken(), "sso-token-77");
  EXPECT_EQ(auth->currentApiKey(), "ACME-SSO-KEY");
  EXPECT_EQ(auth->companyId(), "company-acme");
  EXPECT_EQ(preferences->getString("api_key"), "ACME-SSO-KEY");
  EXPECT_EQ(auth->configNotifier().value().appName(), "Acme SSO");
  EXPECT_EQ(authenticatedCalls, 1);
  EXPECT_EQ(backend.requestCount(), 0u);
  EXPECT_FALSE(storedUser().contains("token"));

  // Signs out first, so that the checks after the failed hand-over cannot find the user of the
  // successful one.
  run(auth->logout());
  // The coins are text where an integer is needed. The SSO hand-over reports this by throwing,
  // unlike the operations that return a text.
  EXPECT_THROW(adopt(json{{"id", "x"}, {"coins", "ten"}}), app::ModelDecodeError);
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_FALSE(preferences->containsKey("user"));
}

// The token is exchanged for a user through the profile endpoint. That user's record settles the
// tenant and its key, so no discovery request follows.
TEST_F(AccountOperationsTest, LmsTokenSignsInThroughTheProfileEndpoint) {
  EXPECT_TRUE(run(auth->loginWithLtiToken("demo-token-niche-user")));
  EXPECT_EQ(auth->currentUser()->email(), "nina@chefclub.demo");
  EXPECT_EQ(auth->getToken(), "demo-token-niche-user");
  EXPECT_EQ(auth->companyId(), "company-chef");
  EXPECT_EQ(auth->currentApiKey(), kNicheKey);
  EXPECT_EQ(preferences->getString("api_key"), kNicheKey);
  EXPECT_EQ(secure.contents().at("token"), "demo-token-niche-user");
  EXPECT_EQ(authenticatedCalls, 1);
  EXPECT_TRUE(requestsTo("/auth/discover").empty());

  run(auth->logout());
  EXPECT_FALSE(run(auth->loginWithLtiToken("demo-token-nobody")));
  // An array is valid JSON but not a user record, so a 200 alone does not sign anyone in.
  backend.on("GET", "/auth/me", Reply::json(200, json::array()));
  EXPECT_FALSE(run(auth->loginWithLtiToken("lms-token-5")));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_TRUE(logs.contains("LTI token login error: "));
}

// Each operation is caught at the same point: the backend has answered and the token is being
// written when the user signs out. The sign-out has to win, so the operation may not bring back
// the user, the token or the tenant.
TEST_F(AccountOperationsTest, ASignOutWhileTheSessionIsStoredKeepsTheUserSignedOut) {
  struct Case {
    std::string name;
    std::optional<std::string> signedIn;
    std::function<async::Task<bool>(AuthService&)> start;
    // The backend confirmed the operation itself.
    bool reportsSuccess;
  };
  // The LMS row reports false because no session came of it. The top-up, gift and profile update
  // report true because the backend has already carried them out. For the refresh, true only says
  // that it ended.
  const std::vector<Case> cases = {
      {"LMS sign-in", std::nullopt, [](AuthService& hub) { return hub.loginWithLtiToken("demo-token-niche-user"); },
       false},
      {"top-up", "ana@quorlen.demo", [](AuthService& hub) { return succeeded(hub.recharge(30)); }, true},
      {"gift", "ana@quorlen.demo", [](AuthService& hub) { return succeeded(hub.sendGift("v1", "rose")); }, true},
      {"profile update", "ana@quorlen.demo",
       [](AuthService& hub) {
         AuthService::ProfileUpdate update;
         update.bio = "Nova bio";
         return succeeded(hub.updateProfile(std::move(update)));
       },
       true},
      {"profile refresh", "nina@chefclub.demo", [](AuthService& hub) { return finished(hub.refreshProfile()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signedIn) signIn(*c.signedIn);
    // Read after the preparing sign-in, which makes an announcement of its own; the interrupted
    // operation must not add another.
    const int announced = authenticatedCalls;
    // The tenant and its key outlive a sign-out, so both are noted here and must be the same
    // afterwards, even for a sign-in that was about to choose them.
    const std::optional<std::string> companyId = auth->companyId();
    const std::string apiKey = auth->currentApiKey();

    EXPECT_EQ(signOutWhileTheTokenIsWritten([&] { return c.start(*auth); }), c.reportsSuccess);
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(auth->getToken(), std::nullopt);
    EXPECT_EQ(authenticatedCalls, announced);
    EXPECT_EQ(auth->configNotifier().value(), auth->config());
    EXPECT_EQ(auth->companyId(), companyId);
    EXPECT_EQ(auth->currentApiKey(), apiKey);
    EXPECT_FALSE(preferences->containsKey("user"));
    // The delayed write lands after the sign-out has finished, so the operation itself has to make
    // sure that no token is left behind.
    EXPECT_FALSE(secure.contents().contains("token"));
  }
}

TEST_F(AccountOperationsTest, SsoDiscoveryGivesTheReplyObjectOrNothing) {
  auto acme = run(auth->discoverSso("bruno@acme.demo"));
  ASSERT_TRUE(acme);
  EXPECT_EQ((*acme)["ssoEnabled"], true);
  EXPECT_EQ((*acme)["companyId"], "company-acme");
  // An address without SSO still gets an object that says so; an empty result is kept for replies
  // that cannot be used.
  EXPECT_EQ((*run(auth->discoverSso("ana@quorlen.demo")))["ssoEnabled"], false);

  backend.on("POST", "/auth/sso/discover", Reply::json(500, {{"error", "down"}}));
  EXPECT_EQ(run(auth->discoverSso("a@b.c")), std::nullopt);
  // Has to come before the next case, because the search covers the whole log. A readable error
  // status is quietly nothing, while a 200 holding an array is logged.
  EXPECT_FALSE(logs.contains("Discover SSO error: "));
  backend.on("POST", "/auth/sso/discover", Reply::json(200, json::array({1})));
  EXPECT_EQ(run(auth->discoverSso("a@b.c")), std::nullopt);
  EXPECT_TRUE(logs.contains("Discover SSO error: "));
}

// Follows the backend's own accounts: 120 coins plus 30 make 150, and a rocket costs 100, which
// leaves 50. The second rocket is refused and the 50 stay.
TEST_F(AccountOperationsTest, DemoCoinsFollowTopUpsAndGifts) {
  signIn("ana@quorlen.demo");
  ASSERT_EQ(auth->currentUser()->coins(), 120);
  EXPECT_EQ(run(auth->recharge(30)), std::nullopt);
  EXPECT_EQ(auth->currentUser()->coins(), 150);
  EXPECT_EQ(run(auth->sendGift("v1", "rocket")), std::nullopt);
  EXPECT_EQ(auth->currentUser()->coins(), 50);
  EXPECT_EQ(run(auth->sendGift("v1", "rocket")), "Saldo insuficiente.");
  EXPECT_EQ(auth->currentUser()->coins(), 50);
  EXPECT_EQ(run(auth->login("ana@quorlen.demo", "wrong")), "E-mail ou senha inválidos.");
}

}  // namespace
}  // namespace quorlen::services
