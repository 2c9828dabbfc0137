#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/console_content/compliance_provider.h"
#include "app/console_content/compliance_service.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/console_content/skill_gap_service.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/listener_handle.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

// The skill-gap and compliance clients and holders against the test backend
// with the demo accounts (no feature routes: each test adds its own, unless it
// installs the demo's). A second set of services talks to a base address that
// refuses every connection.
class ComplianceBackendFixture : public ::testing::Test {
 protected:
  static constexpr const char* kManagerEmail = "carla@acme.demo";
  static constexpr const char* kLearnerEmail = "bruno@acme.demo";

  ComplianceBackendFixture();
  ~ComplianceBackendFixture() override;

  void signIn(const char* email = kManagerEmail);
  void signOut();
  std::string token() const;
  std::vector<test::RecordedRequest> requestsTo(const std::string& path) const;

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::ApiService> refusingApi;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::SkillGapService> skillGaps;
  std::unique_ptr<services::SkillGapService> refusingSkillGaps;
  std::unique_ptr<services::ComplianceService> compliance;
  std::unique_ptr<services::ComplianceService> refusingCompliance;
  std::unique_ptr<SkillGapProvider> skillGapProvider;
  std::unique_ptr<ComplianceProvider> complianceProvider;
  int skillGapNotifications = 0;
  int complianceNotifications = 0;

 private:
  ui::ListenerHandle skillGapCounter_;
  ui::ListenerHandle complianceCounter_;
};

}  // namespace quorlen::app
