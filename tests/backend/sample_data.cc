/*
 * Plays the sign-in side of the demo backend, with accounts, tenants, profiles and coins kept in
 * memory. installSampleData() builds one SessionDemo, binds its methods to the routes and shares
 * it under the DemoUserStore key. A typical handler parses the body, takes the mutex, finds the
 * user by e-mail or bearer token and answers with record(), which joins the user with the tenant's
 * current configuration from the TenantSettingsStore. Gifts and debit() draw on the same coin
 * balance. install() has to run before the first request, since it sets the settings store the
 * handlers read.
 */
#include "tests/backend/sample_data.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/backend/demo_user_store.h"
#include "tests/backend/tenant_settings_store.h"

// Only the inline defaults are used: the backend does not link the app module.
#include "app/core/app_settings.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

// ---- Session and tenants ------------------------------------------------------
//
// Three tenants, one per business model, each found by its key at
// GET /auth/discover:
//   social  the public tenant key (AppSettings)  "Quorlen"       company "default"
//   b2b     DEMO_B2B_ACME_KEY                    "Acme Academy"  company "company-acme"
//   niche   DEMO_NICHE_CHEF_KEY                  "Chef Club"     company "company-chef"
//   b2b     DEMO_B2B_FORJA_KEY   "Forja Industrial" (training progress off) company "company-forja"
//
// Demo accounts, password "demo1234" for all; the bearer token of each is
// "demo-token-<id>" (stable across restarts, so a stored session survives
// and the token can stand in for an LMS hand-over at GET /auth/me):
//   id           e-mail                 role     tenant
//   social-user  ana@quorlen.demo       user     social
//   social-mgr   marcos@quorlen.demo    manager  social
//   social-adm   admin@quorlen.demo     admin    social
//   b2b-user     bruno@acme.demo        user     b2b
//   b2b-mgr      carla@acme.demo        manager  b2b
//   b2b-adm      diego@acme.demo        admin    b2b
//   niche-user   nina@chefclub.demo     user     niche
//   niche-mgr    otavio@chefclub.demo   manager  niche
//   niche-adm    paula@chefclub.demo    admin    niche
// Learners of b2b and niche carry their tenant key in their record, so
// signing in switches to their tenant. "admin" is a platform operator.
// E-mails at acme.demo have SSO while Acme's saved SSO settings have it on;
// tenants' configurations, SSO settings and the audit trail live in the
// TenantSettingsStore, which the console's settings routes change.

struct Tenant {
  // Compared exactly, case included, with the x-api-key header in discover().
  std::string apiKey;
  // Names the tenant in the TenantSettingsStore, and is what a registration's company_id is
  // matched against.
  std::string companyId;
  Json config;  // as discovery sent it before any branding save (with "api_key")
};

struct DemoUser {
  std::string id;
  std::string email;
  std::string password;
  std::string username;
  std::string fullName;
  std::string role;
  // Index into tenants_; the default, 0, is the social tenant.
  std::size_t tenant = 0;
  std::int64_t coins = 0;
  // Set by add() to three times the starting coins; later recharges and gifts leave it alone.
  std::int64_t totalXp = 0;
  // Goes out as JSON null while unset. A profile update can set it, even to an empty string, but
  // cannot unset it again, because it accepts only strings.
  std::optional<std::string> bio;
  std::optional<std::string> profilePicture;
  // These keys are also the flags updateProfile() accepts: a name missing here is refused with
  // 400.
  Json preferences = {{"showInLeaderboard", true}, {"showLikes", true}, {"receiveNotifications", true}};
  std::string preferredLanguage = "pt";
  std::optional<std::string> department;
  std::optional<std::string> region;
};

constexpr const char* kDemoPassword = "demo1234";
// signedIn() writes this prefix and userOfToken() strips it, so both follow a change made here.
constexpr const char* kTokenPrefix = "demo-token-";

// Handlers run on the backend's own thread, not the test's: every read and
// change of the demo state holds the lock.
class SessionDemo : public DemoUserStore {
 public:
  // The order of the tenants matters: add() below refers to them by index, and index 0 gets
  // special treatment in record() and registerUser().
  SessionDemo() {
    // The key comes from the default AppSettings instead of being repeated here, so it follows a
    // change of that default.
    tenants_.push_back(tenant(app::AppSettings{}.publicTenantKey, "default", "Quorlen", "social", "#FF0050",
                              {{"enable_gifts", true}}));
    tenants_.push_back(tenant("DEMO_B2B_ACME_KEY", "company-acme", "Acme Academy", "b2b", "#1E5EFF",
                              {{"enable_training_progress", true},
                               {"allowed_tags", {"segurança", "vendas"}},
                               {"usage_limits",
                                {{"seatsUsed", 42},
                                 {"maxSeats", 50},
                                 {"storageUsedGB", 12.5},
                                 {"maxStorageGB", 100},
                                 {"aiTokensUsed", 179200},
                                 {"maxAiTokens", 200000}}}}));
    tenants_.push_back(tenant("DEMO_NICHE_CHEF_KEY", "company-chef", "Chef Club", "niche", "#FF8A00",
                              {{"enable_shoppable_link", true},
                               {"enable_gifts", true},
                               {"usage_limits",
                                {{"seatsUsed", 380},
                                 {"maxSeats", -1},
                                 {"storageUsedGB", 41},
                                 {"maxStorageGB", 50},
                                 {"aiTokensUsed", 12000},
                                 {"maxAiTokens", 50000}}}}));
    // The extra settings must be an object even when there are none: plain braces would give a
    // null value, on which update() in tenant() throws.
    tenants_.push_back(
        tenant("DEMO_B2B_FORJA_KEY", "company-forja", "Forja Industrial", "b2b", "#6B7280", Json::object()));

    // The last two arguments are the tenant index and the starting coins. The 120 coins here also
    // give 360 totalXp, which record() reports as 90 monthlyXp.
    add("social-user", "ana@quorlen.demo", "ana", "Ana Souza", "user", 0, 120);
    add("social-mgr", "marcos@quorlen.demo", "marcos", "Marcos Lima", "manager", 0, 40);
    add("social-adm", "admin@quorlen.demo", "operador", "Operação Quorlen", "admin", 0, 0);
    add("b2b-user", "bruno@acme.demo", "bruno", "Bruno Alves", "user", 1, 30);
    add("b2b-mgr", "carla@acme.demo", "carla", "Carla Mendes", "manager", 1, 0);
    add("b2b-adm", "diego@acme.demo", "diego", "Diego Rocha", "admin", 1, 0);
    add("niche-user", "nina@chefclub.demo", "nina", "Nina Prado", "user", 2, 75);
    add("niche-mgr", "otavio@chefclub.demo", "otavio", "Otávio Reis", "manager", 2, 10);
    add("niche-adm", "paula@chefclub.demo", "paula", "Paula Nunes", "admin", 2, 0);
    // Picked by position, here b2b-user and further down niche-mgr at 7, so a new account belongs
    // after the existing ones or these indexes must move.
    users_[3].department = "Vendas";
    users_[3].region = "Sudeste";
    // Signing in as Otávio switches the app to his language.
    users_[7].preferredLanguage = "en";
  }

  // self is the shared pointer to this same object. Each handler captures a copy, which keeps the
  // session alive for as long as the backend holds its routes.
  void install(TestBackend& backend, const std::shared_ptr<SessionDemo>& self) {
    // Branding saves change what discovery and sign-ins send from now on.
    settings_ = TenantSettingsStore::renew(backend);
    // Tenant::config is only the starting point. After this, record(), discover() and
    // ssoDiscover() read the store's version.
    for (const auto& t : tenants_) settings_->addTenant(t.companyId, t.config);
    backend.onHandler("GET", "/auth/discover", [self](const RecordedRequest& r) { return self->discover(r); });
    backend.onHandler("POST", "/auth/login", [self](const RecordedRequest& r) { return self->login(r); });
    backend.onHandler("POST", "/auth/register", [self](const RecordedRequest& r) { return self->registerUser(r); });
    backend.onHandler("POST", "/auth/forgot-password",
                      [self](const RecordedRequest& r) { return self->forgotPassword(r); });
    backend.onHandler("POST", "/auth/sso/discover", [self](const RecordedRequest& r) { return self->ssoDiscover(r); });
    backend.onHandler("POST", "/auth/sso/callback", [self](const RecordedRequest& r) { return self->ssoCallback(r); });
    backend.onHandler("GET", "/auth/me", [self](const RecordedRequest& r) { return self->me(r); });
    backend.onHandler("PATCH", "/auth/profile", [self](const RecordedRequest& r) { return self->updateProfile(r); });
    backend.onHandler("POST", "/auth/recharge", [self](const RecordedRequest& r) { return self->recharge(r); });
    backend.onHandler("POST", "/social/gift", [self](const RecordedRequest& r) { return self->gift(r); });
  }

  // The account is built while the lock is held, so the pointer into users_ never leaves it.
  std::optional<DemoAccount> byToken(const RecordedRequest& request) override {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfToken(request);
    return u ? std::optional(account(*u)) : std::nullopt;
  }

  std::optional<DemoAccount> byId(const std::string& userId) override {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfId(userId);
    return u ? std::optional(account(*u)) : std::nullopt;
  }

  // Takes the whole amount or nothing. An unknown user, a negative amount or too few coins gives
  // nullopt and leaves the balance alone. With 120 coins, a debit of 50 returns 70, and a further
  // debit of 80 returns nullopt. An amount of zero succeeds and returns the current balance.
  std::optional<std::int64_t> debit(const std::string& userId, std::int64_t amount) override {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfId(userId);
    if (!u || amount < 0 || u->coins < amount) return std::nullopt;
    u->coins -= amount;
    return u->coins;
  }

  std::optional<std::int64_t> credit(const std::string& userId, std::int64_t amount) override {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfId(userId);
    // A negative amount is refused, so a credit cannot be used to take coins away.
    if (!u || amount < 0) return std::nullopt;
    u->coins += amount;
    return u->coins;
  }

  // nullopt means there is no such user, which keeps that case apart from a balance of 0.
  std::optional<std::int64_t> coins(const std::string& userId) override {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfId(userId);
    return u ? std::optional(u->coins) : std::nullopt;
  }

 private:
  static Tenant tenant(std::string apiKey, std::string companyId, std::string name, std::string model,
                       std::string color, const Json& extra) {
    // The key is copied into the configuration here, before the return statement moves apiKey
    // away.
    Json config = {{"app_name", name}, {"model", model}, {"primary_color", color}, {"api_key", apiKey}};
    // A setting in extra replaces a base setting of the same name; others are added after them.
    config.update(extra);
    return Tenant{std::move(apiKey), std::move(companyId), std::move(config)};
  }

  // Appends without checking for duplicates, which is left to the caller. Growing users_ can move
  // its elements, so a DemoUser pointer obtained earlier must not be used afterwards. Once the
  // routes are running, the caller must hold mutex_.
  void add(std::string id, std::string email, std::string username, std::string fullName, std::string role,
           std::size_t tenant, std::int64_t coins) {
    DemoUser u;
    u.id = std::move(id);
    u.email = std::move(email);
    u.password = kDemoPassword;
    u.username = std::move(username);
    u.fullName = std::move(fullName);
    u.role = std::move(role);
    u.tenant = tenant;
    u.coins = coins;
    u.totalXp = coins * 3;
    users_.push_back(std::move(u));
  }

  static Reply error(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

  // Folds malformed JSON and JSON that is not an object, such as [1], into nullopt, so handlers
  // need a single check before they look up members.
  static std::optional<Json> bodyOf(const RecordedRequest& request) {
    try {
      Json body = request.json();
      if (body.is_object()) return body;
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
  }

  // A missing member and one of another type both give nullopt. An empty string is returned as it
  // is, so a caller that needs text has to check for that itself.
  static std::optional<std::string> textMember(const Json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }

  // Changes only A to Z. The bytes of accented UTF-8 letters stay as they are, so "É" and "é"
  // still differ after this.
  static std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  }

  static std::string trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    // Text made only of whitespace has no first character to keep and would break the length
    // computed below.
    if (start == std::string::npos) return {};
    // The length spans both ends inclusively: in "  ana " the first kept index is 2 and the last
    // is 4, giving 3 characters.
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
  }

  // Keeps the member in the answer with a null value instead of leaving it out.
  static Json nullable(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

  // The social tenant's users get its configuration without a key, so a
  // sign-in there keeps whatever tenant is in use.
  Json record(const DemoUser& u) const {
    const Tenant& t = tenants_[u.tenant];
    // Read from the store on each call, so a configuration saved after sign-in shows up in the
    // next answer.
    Json config = settings_->config(t.companyId);
    if (u.tenant == 0) config.erase("api_key");
    // The first space divides the name: "A B C" gives "A" and "B C". Without a space the whole
    // name is the first name and the last name is empty.
    std::string first = u.fullName.substr(0, u.fullName.find(' '));
    std::string last = u.fullName.find(' ') == std::string::npos ? "" : u.fullName.substr(u.fullName.find(' ') + 1);
    return Json{{"_id", u.id},
                {"username", u.username},
                {"email", u.email},
                {"firstName", first},
                {"lastName", last},
                {"fullName", u.fullName},
                {"bio", nullable(u.bio)},
                {"profilePicture", nullable(u.profilePicture)},
                {"role", u.role},
                {"config", config},
                {"coins", u.coins},
                {"totalXp", u.totalXp},
                {"monthlyXp", u.totalXp / 4},
                {"badges", Json::array()},
                {"followersCount", 0},
                {"followingCount", 0},
                {"company_id", t.companyId},
                {"preferences", u.preferences},
                {"department", nullable(u.department)},
                {"region", nullable(u.region)},
                {"preferredLanguage", u.preferredLanguage}};
  }

  // Only the argument is normalised. This relies on stored addresses being trimmed and in lower
  // case already, as the seeds are and as registerUser() makes them. The caller holds mutex_.
  DemoUser* byEmail(const std::string& email) {
    for (auto& u : users_) {
      if (u.email == lower(trim(email))) return &u;
    }
    return nullptr;
  }

  // Unlike record(), this passes on the tenant key for social users too.
  DemoAccount account(const DemoUser& u) const {
    const Tenant& t = tenants_[u.tenant];
    return DemoAccount{u.id, u.username, u.fullName, u.email, u.role, t.companyId, t.apiKey};
  }

  // The pointer refers into users_, so it is good only while mutex_ is held and until add() is
  // called.
  DemoUser* userOfId(const std::string& id) {
    for (auto& u : users_) {
      if (u.id == id) return &u;
    }
    return nullptr;
  }

  // The token carries the user id itself, so no table of sessions is kept and accounts registered
  // at run time work as well. "Bearer demo-token-b2b-user" loses its 18-character prefix and
  // leaves "b2b-user".
  DemoUser* userOfToken(const RecordedRequest& request) {
    auto header = request.header("Authorization");
    const std::string prefix = std::string("Bearer ") + kTokenPrefix;
    // rfind with position 0 can match only at the very start, which makes this a case-sensitive
    // prefix test.
    if (!header || header->rfind(prefix, 0) != 0) return nullptr;
    return userOfId(header->substr(prefix.size()));
  }

  // Tells a request without a key (401) from one whose key matches no tenant (404). An empty
  // header counts as no key.
  Reply discover(const RecordedRequest& request) {
    auto key = request.header("x-api-key");
    if (!key || key->empty()) return error(401, "Tenant key required");
    std::lock_guard lock(mutex_);
    for (const auto& t : tenants_) {
      if (t.apiKey == *key) {
        return Reply::json(200, Json{{"config", settings_->config(t.companyId)}, {"company_id", t.companyId}});
      }
    }
    return error(404, "Tenant not found");
  }

  Reply login(const RecordedRequest& request) {
    auto body = bodyOf(request);
    if (!body) return error(400, "Requisição inválida.");
    auto email = textMember(*body, "email");
    auto password = textMember(*body, "password");
    // Both members must be strings, but they may be empty; an empty one then fails the lookup
    // below with 401.
    if (!email || !password) return error(400, "Informe e-mail e senha.");
    std::lock_guard lock(mutex_);
    DemoUser* u = byEmail(*email);
    // An unknown address and a wrong password get the same answer. The password is compared
    // exactly, while byEmail() ignores ASCII case and surrounding whitespace in the address.
    if (!u || u->password != *password) return error(401, "E-mail ou senha inválidos.");
    return signedIn(*u);
  }

  // The session every sign-in route hands out.
  Reply signedIn(const DemoUser& u) const {
    // Takes no lock itself: login() and ssoCallback() already hold mutex_ when they call it.
    return Reply::json(200, Json{{"token", kTokenPrefix + u.id}, {"user", record(u)}});
  }

  // Checks the body first and then, under one lock, looks for duplicates and adds the account, so
  // two registrations cannot both claim the same name. The answer has no token, so the client
  // signs in separately.
  Reply registerUser(const RecordedRequest& request) {
    auto body = bodyOf(request);
    if (!body) return error(400, "Requisição inválida.");
    auto username = textMember(*body, "username");
    auto email = textMember(*body, "email");
    auto password = textMember(*body, "password");
    auto fullName = textMember(*body, "fullName");
    // The password is not tested for blanks here; an empty one fails the length check below.
    if (!username || !email || !password || !fullName || trim(*username).empty() || trim(*email).empty() ||
        trim(*fullName).empty()) {
      return error(400, "Preencha todos os campos.");
    }
    if (email->find('@') == std::string::npos) return error(400, "E-mail inválido.");
    if (password->size() < 6) return error(400, "A senha deve ter pelo menos 6 caracteres.");
    std::lock_guard lock(mutex_);
    if (byEmail(*email)) return error(409, "E-mail já cadastrado.");
    for (const auto& u : users_) {
      // Names that differ only in ASCII case count as the same, so "Ana" is refused while "ana"
      // exists.
      if (lower(u.username) == lower(trim(*username))) return error(409, "Nome de usuário indisponível.");
    }
    // A missing or unknown company_id leaves the account in the social tenant instead of failing.
    std::size_t tenant = 0;
    if (auto company = textMember(*body, "company_id")) {
      for (std::size_t i = 0; i < tenants_.size(); ++i) {
        if (tenants_[i].companyId == *company) tenant = i;
      }
    }
    // Accounts are never removed, so the count gives an unused id: after the nine seeded accounts
    // the first new one is "new-10".
    add("new-" + std::to_string(users_.size() + 1), lower(trim(*email)), trim(*username), trim(*fullName), "user",
        tenant, 0);
    // add() has just set the shared demo password; this replaces it before the lock is released.
    users_.back().password = *password;
    return Reply::json(201, Json{{"message", "Conta criada com sucesso."}, {"user", record(users_.back())}});
  }

  Reply forgotPassword(const RecordedRequest& request) {
    auto body = bodyOf(request);
    // An unreadable body is treated like a missing e-mail and gets the same 400. No account is
    // looked up, so the lock is not needed.
    auto email = body ? textMember(*body, "email") : std::nullopt;
    if (!email || email->find('@') == std::string::npos) return error(400, "Informe um e-mail válido.");
    // The same answer whether or not the address exists.
    return Reply::json(200, Json{{"message", "Se o e-mail estiver cadastrado, você receberá as instruções."}});
  }

  // The company whose identity provider vouches for an address, by its domain.
  static std::optional<std::string> ssoCompanyOf(const std::string& address) {
    // Lower case and with the '@' included, so callers must pass an address already trimmed and in
    // lower case, and a longer domain that merely ends in acme.demo does not match.
    const std::string domain = "@acme.demo";
    // At least one character must stand before the domain, so the bare suffix is refused. The size
    // test also keeps the subtraction from wrapping on shorter addresses.
    if (address.size() > domain.size() && address.compare(address.size() - domain.size(), domain.size(), domain) == 0) {
      return "company-acme";
    }
    return std::nullopt;
  }

  // Answers from the company's saved SSO settings: switched off, or without
  // a login address, the company has no SSO.
  Reply ssoDiscover(const RecordedRequest& request) {
    auto body = bodyOf(request);
    auto email = body ? textMember(*body, "email") : std::nullopt;
    if (!email) return error(400, "Informe o e-mail corporativo.");
    auto company = ssoCompanyOf(lower(trim(*email)));
    // Having no SSO is an ordinary answer with status 200; only a body without an e-mail is an
    // error.
    if (!company || !settings_->ssoOn(*company)) return Reply::json(200, Json{{"ssoEnabled", false}});
    const Json config = settings_->config(*company);
    return Reply::json(200, Json{{"ssoEnabled", true},
                                 {"entryPoint", settings_->sso(*company)["entryPoint"]},
                                 {"companyId", *company},
                                 {"appName", config.value("app_name", "")}});
  }

  // The identity provider of a company with SSO on vouches for its own users.
  Reply ssoCallback(const RecordedRequest& request) {
    auto body = bodyOf(request);
    auto email = body ? textMember(*body, "email") : std::nullopt;
    auto company = body ? textMember(*body, "company_id") : std::nullopt;
    if (!email || !company) return error(400, "Informe o e-mail corporativo e o ID da empresa.");
    std::lock_guard lock(mutex_);
    DemoUser* u = byEmail(*email);
    // The tests run left to right, so u is not dereferenced when no account matches. An address
    // outside the SSO domain yields nullopt, which never equals a company id.
    const bool sso = u && ssoCompanyOf(u->email) == *company && settings_->ssoOn(*company);
    // The account must also belong to the company. Someone who registered with an acme.demo
    // address but no company_id sits in the social tenant and gets 401 here.
    if (!sso || tenants_[u->tenant].companyId != *company) {
      return error(401, "Usuário não encontrado no provedor de identidade.");
    }
    return signedIn(*u);
  }

  Reply me(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfToken(request);
    if (!u) return error(401, "Token inválido ou expirado.");
    // The record is the whole answer here, not wrapped in a "user" member as in the sign-in and
    // profile answers.
    return Reply::json(200, record(*u));
  }

  // Applies the body to a copy of the user and stores that copy only after every member has
  // passed, so a refused update changes nothing, even when earlier members were valid.
  Reply updateProfile(const RecordedRequest& request) {
    auto body = bodyOf(request);
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfToken(request);
    // The token is judged before the body, so a request with both wrong gets 401.
    if (!u) return error(401, "Token inválido ou expirado.");
    if (!body) return error(400, "Requisição inválida.");
    DemoUser changed = *u;
    for (const auto& [name, value] : body->items()) {
      if (name == "preferences") {
        if (!value.is_object()) return error(400, "Preferências inválidas.");
        // Flags are merged one by one, so those not sent keep their value. A flag must be known
        // already and must be a boolean.
        for (const auto& [flag, on] : value.items()) {
          if (!changed.preferences.contains(flag) || !on.is_boolean()) return error(400, "Preferências inválidas.");
          changed.preferences[flag] = on;
        }
        continue;
      }
      // Applies to unknown names too: a number under any name is refused, while an unknown name
      // with a string is ignored. Sending "role" as text therefore returns 200 and changes
      // nothing.
      if (!value.is_string()) return error(400, "Campo inválido.");
      const std::string text = value.get<std::string>();
      if (name == "username") {
        if (trim(text).empty()) return error(400, "Nome de usuário inválido.");
        for (const auto& other : users_) {
          // The user's own record is skipped, so changing only the case of one's own name is
          // allowed.
          if (other.id != u->id && lower(other.username) == lower(trim(text))) {
            return error(409, "Nome de usuário indisponível.");
          }
        }
        changed.username = trim(text);
      } else if (name == "bio") {
        changed.bio = text;
      } else if (name == "profilePicture") {
        changed.profilePicture = text;
      } else if (name == "fullName") {
        changed.fullName = text;
      } else if (name == "password") {
        if (text.size() < 6) return error(400, "A senha deve ter pelo menos 6 caracteres.");
        changed.password = text;
      } else if (name == "preferredLanguage") {
        if (text != "pt" && text != "en" && text != "es" && text != "fr") return error(400, "Idioma não suportado.");
        changed.preferredLanguage = text;
      }
    }
    *u = std::move(changed);
    return Reply::json(200, Json{{"message", "Perfil atualizado."}, {"user", record(*u)}});
  }

  Reply recharge(const RecordedRequest& request) {
    auto body = bodyOf(request);
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfToken(request);
    if (!u) return error(401, "Token inválido ou expirado.");
    // Without a body there is nothing to search, so a default iterator stands in; the !body test
    // below stops before it is compared or read.
    auto amount = body ? body->find("amount") : Json::iterator();
    // The type is tested before the value is read, because get() throws on a string. Whole numbers
    // from 1 to 100000 pass; 0, 100001 and 10.5 are refused.
    if (!body || amount == body->end() || !amount->is_number_integer() || amount->get<std::int64_t>() <= 0 ||
        amount->get<std::int64_t>() > 100000) {
      return error(400, "Valor de recarga inválido.");
    }
    u->coins += amount->get<std::int64_t>();
    return Reply::json(200, Json{{"message", "Recarga concluída."}, {"newBalance", u->coins}});
  }

  // Charges the sender the fixed price of the gift. Starting from 120 coins, a rocket leaves 20,
  // and a diamond is then refused without touching the balance. The video id must be non-empty
  // text but is not looked up.
  Reply gift(const RecordedRequest& request) {
    static const std::vector<std::pair<std::string, std::int64_t>> kPrices = {
        {"ice_cream", 5}, {"rose", 10}, {"diamond", 50}, {"rocket", 100}};
    auto body = bodyOf(request);
    std::lock_guard lock(mutex_);
    DemoUser* u = userOfToken(request);
    if (!u) return error(401, "Token inválido ou expirado.");
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    auto giftId = body ? textMember(*body, "giftId") : std::nullopt;
    // A missing giftId is an empty optional, which equals none of the names, so it ends up at
    // end() just like an unknown gift.
    auto price = std::find_if(kPrices.begin(), kPrices.end(), [&](const auto& p) { return giftId == p.first; });
    if (!videoId || videoId->empty() || price == kPrices.end()) return error(400, "Presente inválido.");
    // A balance equal to the price is enough and drops to 0.
    if (u->coins < price->second) return error(400, "Saldo insuficiente.");
    u->coins -= price->second;
    return Reply::json(200, Json{{"message", "Presente enviado!"}, {"newBalance", u->coins}});
  }

  // Guards users_ and the balances in it. It is not recursive: the public DemoUserStore methods
  // lock it themselves, so code that already holds it must use userOfId() or userOfToken()
  // instead.
  std::mutex mutex_;
  // Filled in the constructor and not changed afterwards, which keeps the indexes held in
  // DemoUser::tenant valid.
  std::vector<Tenant> tenants_;
  // Only ever grows; the search helpers return pointers into it.
  std::vector<DemoUser> users_;
  // Null until install() sets it, and record() and discover() use it without a check.
  std::shared_ptr<TenantSettingsStore> settings_;
};

}  // namespace

// Each call builds a new session, so accounts, passwords and balances start again from the seeds.
void installSampleData(TestBackend& backend) {
  nlohmann::ordered_json health;
  health["status"] = "ok";
  backend.on("GET", "/health", Reply::json(200, health));

  auto session = std::make_shared<SessionDemo>();
  // The session is passed to its own method so that the handlers can share ownership of it; a
  // plain this would dangle once this function returned.
  session->install(backend, session);
  backend.replaceShared(DemoUserStore::kSharedKey, session);
}

}  // namespace quorlen::test
