#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services {

// A hub against the test backend (with the demo tenants and accounts), a
// preferences file of its own, an in-memory secure store and a fake clock
// for the discovery waits.
class SessionFixture : public ::testing::Test {
 protected:
  static constexpr const char* kB2bKey = "DEMO_B2B_ACME_KEY";
  static constexpr const char* kNicheKey = "DEMO_NICHE_CHEF_KEY";
  static constexpr const char* kPassword = "demo1234";

  SessionFixture() {
    test::installSampleData(backend);
    app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<ApiService>();
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = makeHub();
  }
  ~SessionFixture() override { app::DotEnv::instance().reset({}); }

  static const std::string& publicKey() { return app::AppSettings::current().publicTenantKey; }

  // A hub over the same stores, as after a restart.
  std::unique_ptr<AuthService> makeHub() {
    auto hub = std::make_unique<AuthService>(*api, *preferences, secure, clock);
    hub->onAuthenticated = [this] { ++authenticatedCalls; };
    return hub;
  }

  template <typename T>
  T run(async::Task<T>&& task, std::chrono::milliseconds timeout = test::kPatience) {
    return test::await(task, timeout);
  }

  void signIn(const std::string& email) {
    ASSERT_EQ(run(auth->login(email, kPassword)), std::nullopt) << logs.joined();
  }

  std::vector<test::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path == path) found.push_back(r);
    }
    return found;
  }

  nlohmann::json storedUser() const { return nlohmann::json::parse(preferences->getString("user").value()); }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<ApiService> api;
  std::unique_ptr<AuthService> auth;
  int authenticatedCalls = 0;
};

}  // namespace quorlen::services
