#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services {

// Services against the test backend with its demo accounts: sign in as the
// Acme learner (token "demo-token-b2b-user", tenant key DEMO_B2B_ACME_KEY,
// company "company-acme") or stay signed out. Routes added by a test win
// over the demo's. The clock is fake, so time limits pass only on advance().
class CatalogueFixture : public ::testing::Test {
 protected:
  static constexpr const char* kLearnerEmail = "bruno@acme.demo";
  static constexpr const char* kToken = "demo-token-b2b-user";
  static constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";
  static constexpr const char* kCompany = "company-acme";
  // Nothing listens on port 1 of the loopback address.
  static constexpr const char* kRefusingBase = "http://127.0.0.1:1";

  CatalogueFixture() {
    test::installSampleData(backend);
    app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
    api->setSession(auth.get());
    videos = std::make_unique<VideoService>(*auth, *api);
  }
  ~CatalogueFixture() override { app::DotEnv::instance().reset({}); }

  void signIn() {
    ASSERT_EQ(run(auth->login(kLearnerEmail, "demo1234")), std::nullopt) << logs.joined();
    ASSERT_EQ(auth->currentApiKey(), kTenantKey);
  }

  // Services of the same session whose backend refuses every connection.
  void useRefusingBackend() {
    app::DotEnv::instance().reset({{"API_BASE_URL", kRefusingBase}});
    refusingApi = std::make_unique<ApiService>(clock);
    refusingApi->setSession(auth.get());
    refusingVideos = std::make_unique<VideoService>(*auth, *refusingApi);
  }

  template <typename T>
  T run(async::Task<T>&& task) {
    return test::await(task);
  }

  std::vector<test::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path == path) found.push_back(r);
    }
    return found;
  }

  // The one request made to `path`; fails the test when there is not exactly one.
  test::RecordedRequest onlyRequestTo(const std::string& path) const {
    auto found = requestsTo(path);
    EXPECT_EQ(found.size(), 1u) << path;
    return found.empty() ? test::RecordedRequest{} : found.front();
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<ApiService> api;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<VideoService> videos;
  std::unique_ptr<ApiService> refusingApi;
  std::unique_ptr<VideoService> refusingVideos;
};

}  // namespace quorlen::services
