#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commerce/ecommerce_service.h"
#include "app/console/management_provider.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/listener_handle.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

// The console state holder with its real services against the test backend's
// demo (accounts, tenants and console data). Routes added by a test win over
// the demo's. Counts the holder's notifications.
class ConsoleBackendFixture : public ::testing::Test {
 protected:
  ConsoleBackendFixture();
  ~ConsoleBackendFixture() override;

  // Password sign-in of a demo account ("carla@acme.demo" manages Acme,
  // "admin@quorlen.demo" is an operator, "ana@quorlen.demo" a learner).
  void signIn(const char* email);
  // Moves the app to another tenant as the tenant switcher does.
  void switchTenant(const char* apiKey);
  // The effective configuration with both console flags set as given.
  void setFlags(bool training, bool shop);
  // The requests that reached the backend after the sign-in, without the
  // backend's own round trips.
  std::vector<test::RecordedRequest> requestsSince(std::size_t first) const;
  std::vector<std::string> errorLines() const;

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::VideoService> videos;
  std::unique_ptr<services::EcommerceService> shop;
  std::unique_ptr<ManagementProvider> provider;
  int notifications = 0;
  ui::ListenerHandle counter;
};

}  // namespace quorlen::app
