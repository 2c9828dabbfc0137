#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/app_config.h"
#include "app/core/models/user_model.h"
#include "app/core/models/user_preferences.h"
#include "app/core/services/api_service.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/storage/preferences_store.h"
#include "platform/storage/secure_store.h"
#include "platform/ui/state/value_notifier.h"

namespace quorlen::services {

// The session and tenant hub every other subsystem reads: who is signed in
// (the user and its bearer token), which tenant the app talks to (tenant key
// and company id) and that tenant's configuration, discovered and effective.
//
// Everything runs on the UI loop; operations interleave at their awaits and
// the last writer wins. The token lives only in memory and the secure store;
// the token, tenant keys and passwords are registered as log secrets as soon
// as they reach the hub. The hub must outlive the tasks it returns.
class AuthService {
 public:
  // Members of a profile update; only the given ones are sent. Build it
  // before the co_await (g++ 12 cannot co_await a call with a braced list).
  struct ProfileUpdate {
    std::optional<std::string> username;
    std::optional<std::string> bio;
    std::optional<std::string> profilePicture;
    std::optional<std::string> fullName;
    std::optional<std::string> password;
    std::optional<app::UserPreferences> preferences;
    std::optional<std::string> preferredLanguage;
  };

  // `clock` runs the discovery waits and its 15-second request limit.
  AuthService(ApiService& api, storage::PreferencesStore& preferences, storage::SecureStore& secureStore,
              async::Clock& clock = async::Clock::system());
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  const std::optional<app::UserModel>& currentUser() const { return currentUser_; }
  bool isAuthenticated() const { return currentUser_.has_value(); }
  const std::optional<std::string>& companyId() const { return companyId_; }
  const std::string& currentApiKey() const { return currentApiKey_; }
  // The clock its time limits run on (the test's fake clock in tests).
  async::Clock& clock() const { return clock_; }
  bool hasConfigError() const { return hasConfigError_; }
  // The configuration of the last successful discovery.
  const app::AppConfig& config() const { return config_; }
  // The effective configuration (tenant merged with the user's own).
  ui::ValueNotifier<app::AppConfig>& configNotifier() { return configNotifier_; }

  // Runs after every sign-in and after a session restored by init().
  std::function<void()> onAuthenticated;
  // Notifies whenever the signed-in user or the tenant changes (sign-in,
  // sign-out, another company discovered). Holders of per-user state clear it
  // here and drop the replies of the former session.
  ui::ChangeNotifier& sessionChanges() { return sessionChanges_; }

  // Restores the stored session and discovers the tenant. A secure store
  // that fails or does not answer counts as no token (logged).
  async::Task<void> init();
  // Up to three attempts; never throws. Sets hasConfigError after three
  // failures for any key but the public one. True when a configuration came.
  async::Task<bool> discoverConfig(std::string apiKey);
  async::Task<void> logout();
  // Switches tenant; a learner of another company is signed out, platform
  // operators stay. True when the discovery succeeded; otherwise the former
  // key (in memory and stored) and configuration error flag come back, so
  // the app keeps talking to the tenant whose configuration it holds.
  async::Task<bool> setTenant(std::string apiKey);
  async::Task<bool> exitSimulation();
  // An operator working inside a company's tenant.
  bool isSimulatingTenant() const;
  std::optional<std::string> getToken() const;
  // Reloads the signed-in user; never throws.
  async::Task<void> refreshProfile();

  // Account operations. Those returning an optional text give none on
  // success, else the text to show. None throws but ssoLoginSuccess.
  async::Task<std::optional<std::string>> login(std::string email, std::string password);
  // The "register" operation ("register" is reserved in C++). The new user is
  // not signed in.
  async::Task<std::optional<std::string>> registerUser(std::string email, std::string fullName, std::string password,
                                                       std::string username);
  async::Task<std::optional<std::string>> forgotPassword(std::string email);
  // The reply object (its "ssoEnabled" tells whether the company has SSO),
  // or none.
  async::Task<std::optional<nlohmann::json>> discoverSso(std::string email);
  // Adopts a sign-in finished on the SSO portal; failures reach the caller.
  async::Task<void> ssoLoginSuccess(std::string token, nlohmann::json user);
  async::Task<bool> loginWithLtiToken(std::string token);
  async::Task<std::optional<std::string>> updateProfile(ProfileUpdate update);
  async::Task<std::optional<std::string>> recharge(std::int64_t amount);
  async::Task<std::optional<std::string>> sendGift(std::string videoId, std::string giftId);

 private:
  // Stores the user and then its token. With `session`, for a user already
  // current: a sign-out during the first write keeps the token out of the
  // store, and a token that lands after one is taken out again.
  async::Task<void> saveUser(app::UserModel user, std::string token,
                             std::optional<std::uint64_t> session = std::nullopt);
  async::Task<std::optional<std::string>> readStoredToken();
  async::Task<void> adoptConfirmedBalance(http::Response reply, std::string token, std::uint64_t session);
  void storeUserLater(std::string token, std::uint64_t session, int attemptsLeft);
  async::Task<void> storeUserAgain(std::string token, std::uint64_t session, int attemptsLeft);
  // A request on a client of its own, closed when the reply is in.
  async::Task<http::Response> send(http::Request request);
  // Whether the session a request was made for is still the current one: an
  // answer that arrives after a sign-out (even one still in progress) or a
  // new sign-in must not bring the old user back.
  bool stillCurrent(std::uint64_t session) const { return currentUser_ && session == session_; }
  void beginSession(app::UserModel user);
  // Effective configuration after a sign-in, then onAuthenticated.
  void announceSignIn();
  void runOnAuthenticated();

  ApiService& api_;
  storage::PreferencesStore& preferences_;
  storage::SecureStore& secureStore_;
  async::Clock& clock_;

  std::optional<app::UserModel> currentUser_;
  std::uint64_t session_ = 0;  // changes at every sign-in and sign-out
  std::optional<std::string> companyId_;
  std::string currentApiKey_;
  bool hasConfigError_ = false;
  app::AppConfig config_;
  ui::ValueNotifier<app::AppConfig> configNotifier_;
  ui::ChangeNotifier sessionChanges_;
  async::Timer storeRetry_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::services
