#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

// The track client and holder against the test backend's demo (accounts and
// tracks). Routes added by a test win over the demo's.
class TrackBackendFixture : public ::testing::Test {
 protected:
  TrackBackendFixture();
  ~TrackBackendFixture() override;

  // Password sign-in of a demo account ("bruno@acme.demo" is a learner,
  // "carla@acme.demo" a manager).
  void signIn(const char* email);
  // The requests of the track routes, in the order they arrived.
  std::vector<test::RecordedRequest> trackRequests() const;
  // Log lines that report a failure ("Error …").
  std::vector<std::string> errorLines() const;

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::TrackService> service;
  std::unique_ptr<TrackProvider> provider;
};

}  // namespace quorlen::app
