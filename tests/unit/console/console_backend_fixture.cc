/*
 * Wires the console's provider to real services whose base URL points at the test backend, and
 * gives tests helpers for sign-in, tenant change, flags and recorded requests. Construction runs
 * bottom up: API client and preferences, auth on both, the video and shop services on auth, then
 * the provider with a counting listener.
 */
#include "tests/unit/console/console_backend_fixture.h"

#include <optional>

#include "app/core/dot_env.h"
#include "app/core/models/app_config.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_shop_admin.h"

namespace quorlen::app {

ConsoleBackendFixture::ConsoleBackendFixture() {
  test::installSampleData(backend);
  test::installConsoleSampleData(backend);
  test::installShopAdminSampleData(backend);
  // The environment is shared by the whole process, so the address is in place before the API
  // client is built.
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  api = std::make_unique<services::ApiService>(clock);
  preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
  auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
  // Auth is built on the client, so the client can be given its session only now.
  api->setSession(auth.get());
  videos = std::make_unique<services::VideoService>(*auth, *api);
  shop = std::make_unique<services::EcommerceService>(*auth, *api);
  provider = std::make_unique<ManagementProvider>(*api, *auth, *shop, *videos);
  counter = provider->addListener([this] { ++notifications; });
}

ConsoleBackendFixture::~ConsoleBackendFixture() {
  counter = {};
  provider.reset();
  DotEnv::instance().reset({});
}

void ConsoleBackendFixture::signIn(const char* email) {
  ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
}

void ConsoleBackendFixture::switchTenant(const char* apiKey) { test::await(auth->discoverConfig(apiKey)); }

void ConsoleBackendFixture::setFlags(bool training, bool shop) {
  // Starts from a copy of the current fields, so settings other than the two flags keep their
  // values.
  AppConfig::Fields fields = auth->configNotifier().value().fields();
  fields.enableTrainingProgress = training;
  fields.enableShoppableLink = shop;
  auth->configNotifier().setValue(AppConfig(std::move(fields)));
}

std::vector<test::RecordedRequest> ConsoleBackendFixture::requestsSince(std::size_t first) const {
  std::vector<test::RecordedRequest> all = backend.requests();
  // Keeps the iterator arithmetic below in range. With five requests, 3 gives the last two and 5
  // gives none.
  if (first >= all.size()) return {};
  return std::vector<test::RecordedRequest>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

std::vector<std::string> ConsoleBackendFixture::errorLines() const {
  std::vector<std::string> found;
  for (const std::string& line : logs.lines()) {
    if (line.find("Error") != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace quorlen::app
