/*
 * Signs users in and out, finds the tenant's configuration and keeps the user, token and tenant
 * key for the next start. init() restores a stored session and then runs discoverConfig; the
 * sign-in methods store the user, begin a session and publish a configuration through
 * configNotifier_. Beginning a session and logging out both advance the counter session_, and
 * stillCurrent lets a coroutine that has waited see whether the session it worked for is over.
 * Requests are built on ApiService's addresses and leave through send(). Login, registration,
 * profile and coin operations return none on success and an error text otherwise.
 */
#include "app/core/services/auth_service.h"

#include <chrono>
#include <stdexcept>

#include "app/core/app_settings.h"
#include "app/core/models/json_reader.h"
#include "platform/async/error_hook.h"
#include "platform/http/client.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using app::JsonReader;
using nlohmann::json;
using nlohmann::ordered_json;

// Also the base of the growing pause: attempt n is followed by n seconds when it threw or got a
// 503, while other replies are followed by the next attempt at once.
constexpr int kDiscoveryAttempts = 3;
// Counts the writes after the first failed one, so a confirmed balance is written at most 1 + 3 =
// 4 times, about 5 seconds apart.
constexpr int kStoreRetries = 3;
constexpr async::Milliseconds kStoreRetryDelay = 5s;
// Applies to one request, not to the whole discovery. If all three requests fail at the limit,
// discovery takes about 3 x 15 s plus pauses of 1 s and 2 s, 48 s in all.
constexpr async::Milliseconds kDiscoveryLimit = 15s;

// Reads the current settings at each call and returns a reference into them. Code that needs the
// key across a co_await takes a copy, as login does.
const std::string& publicTenantKey() { return app::AppSettings::current().publicTenantKey; }

std::string message(const std::exception& e) { return e.what(); }

// The parser's own message quotes the text, which is the stored user record.
json parseStoredJson(const std::string& text) {
  // The original exception must not escape, because callers log what() of whatever they catch.
  // Only the byte position is carried over.
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    throw std::runtime_error("not valid JSON (syntax error at byte " + std::to_string(e.byte) + ")");
  }
}

// The "error" member of a failure reply, or `fallback` when it has none. A
// reply that is not a JSON object is a failure of the call.
std::string errorText(const http::Response& reply, const char* fallback) {
  json body = reply.json();
  return JsonReader(body).optionalText("error").value_or(fallback);
}

}  // namespace

// config_ and the notifier both start from the default configuration, so listeners have a usable
// value before init() has run and also when discovery fails.
AuthService::AuthService(ApiService& api, storage::PreferencesStore& preferences, storage::SecureStore& secureStore,
                         async::Clock& clock)
    : api_(api),
      preferences_(preferences),
      secureStore_(secureStore),
      clock_(clock),
      config_(app::AppConfig::defaultConfig()),
      configNotifier_(app::AppConfig::defaultConfig()) {}

// True only for an admin who works under a real company with a key other than the public one.
// After an admin's login the key is the public one, so the answer is false; after setTenant
// succeeds with a company's key and discovery returns that company's id, it is true.
bool AuthService::isSimulatingTenant() const {
  if (!currentUser_ || currentUser_->role() != "admin") return false;
  if (!companyId_ || companyId_->empty() || *companyId_ == "default") return false;
  return currentApiKey_ != publicTenantKey();
}

// None has two meanings here: nobody is signed in, or the signed-in user carries no token.
std::optional<std::string> AuthService::getToken() const {
  if (!currentUser_) return std::nullopt;
  return currentUser_->token();
}

// The counter moves before the user is replaced and the listeners run, so work still waiting on
// behalf of the former session finds itself outdated. Callers read session_ right after this call
// to get the new session's number.
void AuthService::beginSession(app::UserModel user) {
  ++session_;
  currentUser_ = std::move(user);
  sessionChanges_.notifyListeners();
}

// The client lives in this coroutine's frame, so it lasts exactly until the reply or an exception
// arrives. It runs on clock_, the same clock as the pauses and retry timers.
async::Task<http::Response> AuthService::send(http::Request request) {
  http::Client client(clock_);
  co_return co_await client.send(std::move(request));
}

// Needs a signed-in user, since currentUser_ is dereferenced unchecked: call it straight after
// beginSession or after a stillCurrent check. The user's own configuration is published whole in
// place of the tenant's, not merged with it as in init().
void AuthService::announceSignIn() {
  const auto& own = currentUser_->config();
  configNotifier_.setValue(own ? *own : config_);
  runOnAuthenticated();
}

void AuthService::runOnAuthenticated() {
  if (!onAuthenticated) return;
  // The session is in place whatever the listener does.
  try {
    onAuthenticated();
  } catch (...) {
    // Swallowing the exception here matters to login and loginWithLtiToken: it would otherwise
    // reach their handlers and turn a completed sign-in into a reported failure.
    async::reportUnhandled(std::current_exception(), "AuthService.onAuthenticated");
  }
}

// ---- Session ---------------------------------------------------------------

async::Task<std::optional<std::string>> AuthService::readStoredToken() {
  std::optional<std::string> token;
  try {
    // Secure storage is asked first and wins over a token in the preferences. If the read itself
    // fails, the older entry is not consulted either, and the start goes on signed out.
    token = co_await secureStore_.read("token");
  } catch (const std::exception& e) {
    log::warning("Secure storage could not be read at start; continuing signed out: " + message(e));
    co_return std::nullopt;
  }
  if (token) {
    log::addSecret(*token);
    co_return token;
  }

  auto legacy = preferences_.getString("token");
  if (!legacy) co_return std::nullopt;
  log::addSecret(*legacy);
  bool moved = true;
  try {
    // A copy is written because the token is still returned below.
    co_await secureStore_.write("token", *legacy);
  } catch (const std::exception& e) {
    // The old entry stays where it is, so the next start can try again.
    log::warning("The stored session could not be moved to secure storage; continuing signed out: " + message(e));
    moved = false;
  }
  if (!moved) co_return std::nullopt;
  // Removed only once the secure write has succeeded, so at each moment at least one of the two
  // stores holds the token. An interruption between the two steps leaves both, and the next start
  // reads the secure one.
  co_await preferences_.remove("token");
  co_return legacy;
}

// Restores the session first and discovers the tenant second, because the restored user may bring
// the tenant key that discovery needs. Discovery runs even when nobody is signed in.
async::Task<void> AuthService::init() {
  const std::uint64_t started = session_;
  std::optional<std::string> userText = preferences_.getString("user");
  // Without a stored user there is no session to restore: the keyring (an
  // encrypted D-Bus session) is left alone until someone signs in, unless a
  // token from older versions still waits in the preferences to be moved.
  std::optional<std::string> token;
  if (userText || preferences_.containsKey("token")) token = co_await readStoredToken();
  // A sign-in or sign-out made while the store was read decides the session.
  if (session_ != started) userText.reset();

  std::optional<app::UserModel> restored;
  // Both halves are required: a user record without a token, or a token without a record, starts
  // signed out. A damaged record is logged and has the same result, but does not stop discovery.
  if (userText && token) {
    try {
      json record = parseStoredJson(*userText);
      if (!record.is_object()) throw std::runtime_error("not a JSON object");
      restored = app::UserModel::fromJson(record, token);
    } catch (const std::exception& e) {
      log::error("Stored user record could not be read; starting signed out: " + message(e));
    }
  }

  std::optional<std::string> apiKey;
  std::uint64_t session = session_;
  if (restored) {
    beginSession(*restored);
    // Read again because beginSession has just advanced the counter; the earlier value would make
    // the check after discovery fail.
    session = session_;
    companyId_ = restored->companyId();
    if (restored->config()) apiKey = restored->config()->apiKey();
  }
  // The key is chosen in this order: the restored user's own, the one stored by the last tenant
  // choice, the public one. A stored key is therefore ignored when the user's configuration names
  // another.
  if (!apiKey) apiKey = preferences_.getString("api_key");
  if (!apiKey) apiKey = publicTenantKey();
  log::addSecret(*apiKey);
  currentApiKey_ = *apiKey;

  co_await discoverConfig(*apiKey);

  // Discovery can take many seconds, so the session is checked again; this also guarantees that
  // currentUser_ is set for the next line. A failed discovery publishes nothing itself, so this is
  // where the user's own settings still reach the listeners.
  if (restored && stillCurrent(session)) {
    configNotifier_.setValue(config_.merge(currentUser_->config()));
    runOnAuthenticated();
  }
}

// Asks the backend which tenant belongs to the key and returns whether a configuration was
// adopted. currentApiKey_ is changed before the first request and is not put back on failure; a
// caller that needs the old key must restore it, as setTenant does.
async::Task<bool> AuthService::discoverConfig(std::string apiKey) {
  log::addSecret(apiKey);
  currentApiKey_ = apiKey;
  hasConfigError_ = false;

  for (int attempt = 1; attempt <= kDiscoveryAttempts; ++attempt) {
    const std::string counter = std::to_string(attempt) + "/" + std::to_string(kDiscoveryAttempts);
    const async::Milliseconds wait = std::chrono::seconds(attempt);
    log::info("🔍 Attempting Tenant Discovery (" + counter + ")");

    // The error is carried out of the handler in this variable because C++ forbids co_await inside
    // a catch block, and the pause before the next attempt needs one.
    std::optional<std::string> failure;
    int status = 0;
    try {
      http::Request request("GET", api_.baseUrl() + "/auth/discover");
      request.addHeader("x-api-key", apiKey);
      request.timeout = kDiscoveryLimit;
      http::Response reply = co_await send(std::move(request));
      status = reply.status();
      if (status == 200) {
        json body = reply.json();
        JsonReader in(body);
        // This still uses up an attempt: three such replies in a row end the loop and count as a
        // failed discovery.
        if (!in.has("config")) continue;  // not ready yet: ask again at once
        // Everything is read before anything changes, so a bad reply leaves
        // the previous tenant in place.
        app::AppConfig discovered = app::AppConfig::fromMap(*in.object("config"));
        std::optional<std::string> companyId = in.optionalText("company_id");
        config_ = std::move(discovered);
        // Compared before the move below, which empties the local value. Listeners are told only
        // when the company changes, so rediscovering the same tenant does not announce a session
        // change.
        const bool otherCompany = companyId != companyId_;
        companyId_ = std::move(companyId);
        if (otherCompany) sessionChanges_.notifyListeners();
        co_await preferences_.setString("api_key", apiKey);
        // The signed-in user's settings are merged over the tenant's for the listeners only;
        // config_ keeps the plain tenant configuration, which logout publishes again.
        configNotifier_.setValue(
            config_.merge(currentUser_ ? currentUser_->config() : std::optional<app::AppConfig>()));
        log::info("✅ Tenant Discovery Successful: " + config_.appName());
        hasConfigError_ = false;
        co_return true;
      }
    } catch (const std::exception& e) {
      failure = message(e);
    }

    if (failure) {
      log::error("❌ Discovery Error (Attempt " + counter + "): " + *failure);
      // Leaving here skips a pause that no further attempt would follow.
      if (attempt == kDiscoveryAttempts) break;
      co_await async::sleep(wait, clock_);
    } else if (status == 503) {
      // The backend's database is still starting: give it a moment, also
      // after the last attempt.
      log::warning("⏳ Backend DB initializing (Attempt " + counter + ")...");
      co_await async::sleep(wait, clock_);
    } else {
      // No pause for other statuses, such as 401 or 404: the remaining attempts follow at once.
      log::error("❌ Tenant Discovery Failed (" + std::to_string(status) + ")");
    }
  }

  // Failing with the public key is not flagged as an error; the flag was cleared at the start and
  // stays false.
  if (apiKey != publicTenantKey()) hasConfigError_ = true;
  co_return false;
}

// Splits the user between two stores: the record without its token goes to the preferences, the
// token to secure storage. With a session number the save gives up, or takes the token back, once
// that session is over. Without one it is unconditional, which login and ssoLoginSuccess need
// because they save before their session begins.
async::Task<void> AuthService::saveUser(app::UserModel user, std::string token, std::optional<std::uint64_t> session) {
  ordered_json stored = user.toJson();
  stored.erase("token");
  co_await preferences_.setString("user", stored.dump());
  if (session && !stillCurrent(*session)) co_return;
  // The write consumes this copy; the original is compared with the current user's token
  // afterwards.
  std::string written = token;
  co_await secureStore_.write("token", std::move(written));
  if (!session || stillCurrent(*session)) co_return;
  // Signed out meanwhile: the sign-out's removal may have come first. A newer
  // sign-in's own token is written after this one and stays.
  if (!currentUser_ || currentUser_->token() == token) co_await secureStore_.remove("token");
}

async::Task<void> AuthService::logout() {
  // Advanced before the first wait, so saves and refreshes in progress see the session as over
  // while the stores are still being cleared. currentUser_ itself stays set until the removals are
  // done.
  const std::uint64_t session = ++session_;
  co_await preferences_.setBool("onboarding_completed", true);
  co_await preferences_.remove("user");
  co_await secureStore_.remove("token");
  co_await preferences_.remove("token");
  // A sign-in made meanwhile has taken over.
  if (session_ != session) co_return;
  currentUser_.reset();
  configNotifier_.setValue(config_);
  sessionChanges_.notifyListeners();
}

// Switches to the tenant of the given key and goes back to the former key, stored key and error
// flag when discovery fails. The three old values are read first, because discoverConfig
// overwrites them.
async::Task<bool> AuthService::setTenant(std::string apiKey) {
  log::addSecret(apiKey);
  const std::string previousKey = currentApiKey_;
  const std::optional<std::string> previousStored = preferences_.getString("api_key");
  const bool previousError = hasConfigError_;
  co_await preferences_.setString("api_key", apiKey);
  const bool discovered = co_await discoverConfig(apiKey);
  if (!discovered) {
    // Discovery set the new key first; without its configuration the old
    // tenant is still the one in force.
    currentApiKey_ = previousKey;
    hasConfigError_ = previousError;
    if (previousStored) {
      co_await preferences_.setString("api_key", *previousStored);
    } else {
      // There was no stored key before, so the entry is removed rather than left holding the
      // rejected one; the next start then falls back to the user's or the public key.
      co_await preferences_.remove("api_key");
    }
  }
  // A user who is not an admin may not stay signed in under another company: a user of company "a"
  // who switches to the tenant of company "b" is signed out. Admins keep their session, which is
  // what makes simulation possible.
  if (currentUser_ && currentUser_->role() != "admin" && currentUser_->companyId() != companyId_) {
    co_await logout();
  }
  co_return discovered;
}

// Goes through the same steps as any tenant change, so if the public tenant cannot be discovered
// the simulated one stays in force.
async::Task<bool> AuthService::exitSimulation() { co_return co_await setTenant(publicTenantKey()); }

async::Task<void> AuthService::refreshProfile() {
  if (!currentUser_) co_return;
  // Token and session number are taken together before the request, since currentUser_ may belong
  // to someone else, or be empty, when the reply arrives.
  const std::optional<std::string> token = currentUser_->token();
  const std::uint64_t session = session_;
  try {
    if (!token) throw std::runtime_error("the signed-in user has no token");
    http::Request request("GET", api_.meUrl());
    request.addHeader("Authorization", "Bearer " + *token);
    http::Response reply = co_await send(std::move(request));
    if (reply.status() != 200) co_return;
    app::UserModel user = app::UserModel::fromJson(reply.json(), token);
    // A profile that arrives late is dropped here, before it can bring back a signed-out user or
    // replace a newer one.
    if (!stillCurrent(session)) co_return;
    currentUser_ = user;
    co_await saveUser(user, *token, session);
    // Checked a second time because saving the user has waited as well.
    if (user.config() && stillCurrent(session)) configNotifier_.setValue(*user.config());
  } catch (const std::exception& e) {
    log::error("Refresh profile error: " + message(e));
  }
}

// ---- Account operations ------------------------------------------------------

async::Task<std::optional<std::string>> AuthService::login(std::string email, std::string password) {
  log::addSecret(password);
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/login");
    request.headers = api_.getHeaders();
    ordered_json body;
    body["email"] = email;
    body["password"] = password;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));

    if (reply.status() == 200) {
      json data = reply.json();
      JsonReader in(data);
      std::optional<std::string> token = in.optionalText("token");
      if (!token) throw std::runtime_error("the sign-in reply has no token");
      log::addSecret(*token);
      std::optional<json> userRecord = in.object("user");
      if (!userRecord) throw std::runtime_error("the sign-in reply has no user");
      app::UserModel user = app::UserModel::fromJson(*userRecord, token);
      // Stored before the session begins: if a store fails, the handler below reports the login as
      // failed and no user has been set in memory.
      co_await saveUser(user, *token);
      beginSession(user);
      const std::uint64_t session = session_;

      // An admin gets the public tenant, a user with a key of their own gets that tenant, and
      // anyone else keeps the tenant already in force without a new discovery. The result of
      // discovery is ignored: the login counts as successful even if it fails.
      if (user.role() == "admin") {
        // Platform operators always start on the open tenant.
        const std::string publicKey = publicTenantKey();
        companyId_.reset();
        currentApiKey_ = publicKey;
        co_await preferences_.setString("api_key", publicKey);
        co_await discoverConfig(publicKey);
      } else if (user.config() && user.config()->apiKey()) {
        const std::string apiKey = *user.config()->apiKey();
        log::addSecret(apiKey);
        currentApiKey_ = apiKey;
        companyId_ = user.companyId();
        co_await preferences_.setString("api_key", apiKey);
        co_await discoverConfig(apiKey);
      }
      // The user may have signed out during discovery, and announceSignIn needs currentUser_. The
      // login still returns success, as the server did accept it.
      if (stillCurrent(session)) announceSignIn();
      co_return std::nullopt;
    }

    // Decided before the body is parsed, so a 429 without a JSON body is still recognised. Callers
    // get this fixed code instead of a message, and the same code when the body names it under
    // another status.
    if (reply.status() == 429) co_return "RATE_LIMIT_EXCEEDED";
    json data = reply.json();
    JsonReader in(data);
    const json* code = in.find("code");
    if (code && *code == "RATE_LIMIT_EXCEEDED") co_return "RATE_LIMIT_EXCEEDED";
    co_return in.optionalText("error").value_or("Falha no login.");
  } catch (const std::exception& e) {
    log::error("Login error: " + message(e));
  }
  co_return "Erro de conexão com o servidor.";
}

async::Task<std::optional<std::string>> AuthService::registerUser(std::string email, std::string fullName,
                                                                  std::string password, std::string username) {
  log::addSecret(password);
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/register");
    request.headers = api_.getHeaders();
    ordered_json body;
    body["username"] = username;
    body["email"] = email;
    body["password"] = password;
    body["fullName"] = fullName;
    // Sent as an explicit null when no company is known, so the member is present in every
    // registration.
    body["company_id"] = companyId_ ? ordered_json(*companyId_) : ordered_json(nullptr);
    body["role"] = "user";
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    // Only 201 counts as success. Nothing is stored and no session begins, so the new user still
    // has to sign in.
    if (reply.status() == 201) co_return std::nullopt;
    co_return errorText(reply, "Erro desconhecido no cadastro.");
  } catch (const std::exception& e) {
    log::error("Registration error: " + message(e));
  }
  co_return "Erro de conexão com o servidor.";
}

async::Task<std::optional<std::string>> AuthService::forgotPassword(std::string email) {
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/forgot-password");
    request.headers = api_.getHeaders();
    ordered_json body;
    body["email"] = text::trimBlanks(email);
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    // Decoded before the status is looked at: a reply that is not JSON is a
    // failure even with 200.
    json data = reply.json();
    if (reply.status() == 200) co_return std::nullopt;
    co_return JsonReader(data).optionalText("error").value_or("Erro ao processar solicitação.");
  } catch (const std::exception& e) {
    log::error("ForgotPassword error: " + message(e));
  }
  co_return "Erro de conexão com o servidor.";
}

async::Task<std::optional<json>> AuthService::discoverSso(std::string email) {
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/sso/discover");
    request.headers = api_.getHeaders();
    ordered_json body;
    body["email"] = email;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    // A refused lookup and a failed one both come back as none, so the caller cannot tell them
    // apart; only the failure is logged.
    if (reply.status() != 200) co_return std::nullopt;
    co_return reply.jsonObject();
  } catch (const std::exception& e) {
    log::error("Discover SSO error: " + message(e));
  }
  co_return std::nullopt;
}

// Takes over a sign-in completed elsewhere. There is no handler here, so an unreadable user or a
// failed store ends the method before a session begins. No discovery runs either: listeners get
// the user's own configuration or the one already in force.
async::Task<void> AuthService::ssoLoginSuccess(std::string token, json user) {
  log::addSecret(token);
  app::UserModel signedIn = app::UserModel::fromJson(user, token);
  co_await saveUser(signedIn, token);
  beginSession(signedIn);
  announceSignIn();
  if (signedIn.config() && signedIn.config()->apiKey()) {
    const std::string apiKey = *signedIn.config()->apiKey();
    log::addSecret(apiKey);
    currentApiKey_ = apiKey;
    companyId_ = signedIn.companyId();
    co_await preferences_.setString("api_key", apiKey);
  }
}

async::Task<bool> AuthService::loginWithLtiToken(std::string token) {
  log::addSecret(token);
  try {
    http::Request request("GET", api_.meUrl());
    request.addHeader("Authorization", "Bearer " + token);
    http::Response reply = co_await send(std::move(request));
    if (reply.status() != 200) co_return false;
    app::UserModel user = app::UserModel::fromJson(reply.json(), token);
    // Begun before the save, unlike in login, so that the save can be given the session number and
    // a sign-out during it stops or undoes the token write.
    beginSession(user);
    const std::uint64_t session = session_;
    co_await saveUser(user, token, session);
    // Signed out (or another sign-in) while the session was stored.
    if (!stillCurrent(session)) co_return false;
    companyId_ = user.companyId();
    announceSignIn();
    if (user.config() && user.config()->apiKey()) {
      const std::string apiKey = *user.config()->apiKey();
      log::addSecret(apiKey);
      currentApiKey_ = apiKey;
      co_await preferences_.setString("api_key", apiKey);
    }
    co_return true;
  } catch (const std::exception& e) {
    log::error("LTI token login error: " + message(e));
  }
  co_return false;
}

async::Task<std::optional<std::string>> AuthService::updateProfile(ProfileUpdate update) {
  if (!currentUser_) co_return "Não autenticado.";
  const std::optional<std::string> token = currentUser_->token();
  const std::uint64_t session = session_;
  if (update.password) log::addSecret(*update.password);
  try {
    http::Request request("PATCH", api_.baseUrl() + "/auth/profile");
    request.headers = api_.getHeaders(token);
    // Starts as an empty object because a default JSON value is null: an update without fields is
    // sent as {} and not as null. Fields left unset are omitted.
    ordered_json body = ordered_json::object();
    if (update.username) body["username"] = *update.username;
    if (update.bio) body["bio"] = *update.bio;
    if (update.profilePicture) body["profilePicture"] = *update.profilePicture;
    if (update.fullName) body["fullName"] = *update.fullName;
    if (update.password) body["password"] = *update.password;
    if (update.preferences) body["preferences"] = update.preferences->toJson();
    if (update.preferredLanguage) body["preferredLanguage"] = *update.preferredLanguage;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    if (reply.status() != 200) co_return errorText(reply, "Falha ao atualizar perfil.");

    json data = reply.json();
    std::optional<json> record = JsonReader(data).object("user");
    if (!record) throw std::runtime_error("the reply has no user");
    JsonReader in(*record);
    app::UserModel::Changes changes;
    changes.username = in.optionalText("username");
    changes.bio = in.optionalText("bio");
    changes.profilePicture = in.optionalText("profilePicture");
    changes.firstName = in.optionalText("firstName");
    changes.lastName = in.optionalText("lastName");
    changes.fullName = in.optionalText("fullName");
    changes.preferences = in.nested("preferences", &app::UserPreferences::fromJson);
    changes.preferredLanguage = in.optionalText("preferredLanguage");
    // The server has accepted the change, so this is still a success; it is just not applied to a
    // different session's user.
    if (!stillCurrent(session)) co_return std::nullopt;
    // Built on the user as it is now, not as it was before the request, so a balance adopted while
    // the reply was on its way is kept.
    app::UserModel updated = currentUser_->copyWith(changes);
    currentUser_ = updated;
    co_await saveUser(updated, token.value_or(""), session);
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log::error("Update profile error: " + message(e));
  }
  co_return "Erro de conexão.";
}

async::Task<std::optional<std::string>> AuthService::recharge(std::int64_t amount) {
  if (!currentUser_) co_return "Não autenticado.";
  const std::optional<std::string> token = currentUser_->token();
  const std::uint64_t session = session_;
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/recharge");
    request.headers = api_.getHeaders(token);
    ordered_json body;
    body["amount"] = amount;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    // Only a status other than 200 gives an error text from the server. After a 200 the call
    // returns success even if the new balance could not be read or stored.
    if (reply.status() != 200) co_return errorText(reply, "Falha na recarga.");
    async::Task<void> adopting = adoptConfirmedBalance(std::move(reply), token.value_or(""), session);
    co_await adopting;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log::error("Recharge error: " + message(e));
  }
  co_return "Erro de conexão.";
}

// Sends just the two ids; the cost is not computed here, and the balance afterwards is taken from
// the reply through the same path as recharge.
async::Task<std::optional<std::string>> AuthService::sendGift(std::string videoId, std::string giftId) {
  if (!currentUser_) co_return "Faça login para enviar presentes!";
  const std::optional<std::string> token = currentUser_->token();
  const std::uint64_t session = session_;
  try {
    http::Request request("POST", api_.baseUrl() + "/social/gift");
    request.headers = api_.getHeaders(token);
    ordered_json body;
    body["videoId"] = videoId;
    body["giftId"] = giftId;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request));
    if (reply.status() != 200) co_return errorText(reply, "Falha ao enviar presente.");
    async::Task<void> adopting = adoptConfirmedBalance(std::move(reply), token.value_or(""), session);
    co_await adopting;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log::error("Send gift error: " + message(e));
  }
  co_return "Erro de conexão.";
}

// The backend has taken or credited the coins once it answered 200: from here
// on nothing is reported as a failed purchase, since a retry would charge
// again. What cannot be read or stored locally is logged; a failed store is
// tried again.
async::Task<void> AuthService::adoptConfirmedBalance(http::Response reply, std::string token, std::uint64_t session) {
  std::optional<std::int64_t> balance;
  try {
    json data = reply.json();
    balance = JsonReader(data).optionalInteger("newBalance");
  } catch (const std::exception& e) {
    log::error("Error reading the new balance: " + message(e));
  }
  if (!balance) log::warning("The confirmed reply holds no \"newBalance\"; the balance shown is kept");
  // The balance belongs to the user who made the purchase, so after a sign-out or another sign-in
  // it is dropped instead of being given to whoever is signed in now.
  if (!stillCurrent(session) || !balance) co_return;
  app::UserModel::Changes changes;
  changes.coins = balance;
  // Changed in memory before the save: with "newBalance": 150 the user holds 150 coins at once,
  // even if storing fails and has to be repeated.
  currentUser_ = currentUser_->copyWith(changes);
  try {
    async::Task<void> storing = saveUser(*currentUser_, token, session);
    co_await storing;
  } catch (const std::exception& e) {
    log::error("Error storing the user after a confirmed change: " + message(e));
    storeUserLater(std::move(token), session, kStoreRetries);
  }
}

// Tried again on a timer the service owns: nothing waits past its end.
void AuthService::storeUserLater(std::string token, std::uint64_t session, int attemptsLeft) {
  // The service holds one such timer, and a later failure replaces it. That loses nothing, since
  // the retry stores the whole current user and not the one that failed to be stored.
  storeRetry_ = async::Timer::once(clock_, kStoreRetryDelay, [this, token, session, attemptsLeft] {
    // A sign-out or a new session stores (or removes) its own user.
    if (stillCurrent(session)) async::detach(storeUserAgain(token, session, attemptsLeft));
  });
}

async::Task<void> AuthService::storeUserAgain(std::string token, std::uint64_t session, int attemptsLeft) {
  // Taken before the first wait, because this coroutine runs detached and the service may be gone
  // when the save returns; lifetime_ could not be read then.
  async::LifetimeToken::Weak alive = lifetime_.weak();
  try {
    // The user as it is now: a later change may have been stored already.
    async::Task<void> storing = saveUser(*currentUser_, token, session);
    co_await storing;
    co_return;
  } catch (const std::exception& e) {
    log::error("Error storing the user after a confirmed change: " + message(e));
  }
  // The order of the tests matters: alive is a local and must be asked before stillCurrent touches
  // the service. Starting from 3, failures count down 3, 2, 1, and the one at 1 sets no further
  // timer.
  if (alive.alive() && attemptsLeft > 1 && stillCurrent(session)) storeUserLater(token, session, attemptsLeft - 1);
}

}  // namespace quorlen::services
