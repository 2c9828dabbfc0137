/*
 * Brings up a test server with the services that talk to it, and takes them down in dependency
 * order. The constructor publishes the server's address before it builds the services, each from
 * those made earlier. signIn then drives the main loop until the login ends, and setFlags rewrites
 * the configuration held by the auth service.
 */
#include "bench/console/console_bench_session.h"

#include <cstdio>
#include <utility>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "bench/media/bench_runs.h"
#include "tests/backend/sample_data.h"

namespace quorlen::bench {

ConsoleBenchSession::ConsoleBenchSession(const std::function<void(test::TestBackend&)>& data) {
  test::installSampleData(backend_);
  if (data) data(backend_);
  app::DotEnv::instance().reset({{"API_BASE_URL", backend_.baseUrl()}});
  api_ = std::make_shared<services::ApiService>();
  app::sl().registerInstance<services::ApiService>(api_);
  preferences_ = storage::PreferencesStore::open(directory_.path() + "/preferences.json");
  auth_ = std::make_shared<services::AuthService>(*api_, *preferences_, secure_);
  // The auth service is built from the client, so the client gets its session afterwards, as a raw
  // pointer it does not own.
  api_->setSession(auth_.get());
  app::sl().registerInstance<services::AuthService>(auth_);
  videos_ = std::make_unique<services::VideoService>(*auth_, *api_);
  shop_ = std::make_unique<services::EcommerceService>(*auth_, *api_);
  provider_ = std::make_shared<app::ManagementProvider>(*api_, *auth_, *shop_, *videos_);
}

// Users go before what they refer to; the locator drops its shared pointers before auth_ and api_
// are released.
ConsoleBenchSession::~ConsoleBenchSession() {
  provider_.reset();
  shop_.reset();
  videos_.reset();
  app::sl().reset();
  auth_.reset();
  api_.reset();
  preferences_.reset();
  app::DotEnv::instance().reset({});
}

bool ConsoleBenchSession::signIn(const std::string& email) {
  auto login = auth_->login(email, "demo1234");
  if (!pumpUntil([&] { return login.done(); }) || login.result()) {
    std::fprintf(stderr, "could not sign in as %s against the test backend\n", email.c_str());
    return false;
  }
  return true;
}

void ConsoleBenchSession::setFlags(const std::function<void(app::AppConfig::Fields&)>& change) {
  app::AppConfig::Fields flags = auth_->configNotifier().value().fields();
  change(flags);
  auth_->configNotifier().setValue(app::AppConfig(std::move(flags)));
}

}  // namespace quorlen::bench
