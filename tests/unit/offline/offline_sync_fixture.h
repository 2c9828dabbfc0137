/*
 * Gives offline queue tests a working set of services over a local test backend. Preferences live
 * in a temporary folder, secrets in memory, and time comes from a fake clock. A test signs in,
 * queues attempts, runs the sync service, then compares what is still queued with the requests the
 * backend recorded. The API address is global state, set on construction and cleared on
 * destruction.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/feed/offline_sync_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services::offline_test {

// The offline queue against the test backend's demo accounts and catalogue.
class OfflineSyncFixture : public ::testing::Test {
 protected:
  static constexpr const char* kLearner = "bruno@acme.demo";
  static constexpr const char* kOtherLearner = "carla@acme.demo";

  OfflineSyncFixture() {
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    // Set before any service is built, so none of them can pick up an older address.
    app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
    // The two services refer to each other: auth is built from api, and api receives auth as its
    // session once it exists.
    api->setSession(auth.get());
    sync = std::make_unique<OfflineSyncService>(*preferences, *api, *auth);
  }
  ~OfflineSyncFixture() override {
    sync.reset();
    app::DotEnv::instance().reset({});
  }

  // The ASSERT returns from this helper only, so the calling test carries on after a failed login.
  void signIn(const char* email = kLearner) {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt);
    backend.roundTrip();
  }
  void signOut() { test::await(auth->logout()); }

  // The owner is whoever is signed in now, or an empty string when nobody is.
  void queue(const std::string& videoId, double rate = 0.5) {
    const std::string viewer = auth->currentUser() ? auth->currentUser()->id() : "";
    test::await(
        sync->queueOfflineAttempt(videoId, "company-acme", 12.5, rate, false, "linux", {"tag-1", "tag-2"}, viewer));
  }

  std::vector<std::string> queuedIds() {
    std::vector<std::string> ids;
    for (const auto& record : sync->pendingAttempts()) ids.push_back(record["videoId"]);
    return ids;
  }

  // Returns copies, so a result does not change as later requests arrive; call again for a new
  // count.
  std::vector<test::RecordedRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.method == method && r.path == path) found.push_back(r);
    }
    return found;
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  // Members are destroyed in reverse order, so each service goes before the objects it was built
  // from.
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<ApiService> api;
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<OfflineSyncService> sync;
};

}  // namespace quorlen::services::offline_test
