/*
 * Builds two sets of services that share one signed-in session, one aimed at the test backend and
 * one at a port that refuses connections. The providers sit on the working set, and listeners
 * count their notifications. The base address reaches the services through the shared DotEnv
 * instance, so the order of construction matters.
 */
#include "tests/unit/compliance/compliance_backend_fixture.h"

#include <optional>

#include "app/core/dot_env.h"
#include "tests/backend/sample_data.h"

namespace quorlen::app {

ComplianceBackendFixture::ComplianceBackendFixture() {
  test::installSampleData(backend);
  // Each ApiService is built right after its own address is set; this order is what makes the two
  // differ.
  DotEnv::instance().reset({{"API_BASE_URL", "http://127.0.0.1:1"}});
  refusingApi = std::make_unique<services::ApiService>(clock);
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  api = std::make_unique<services::ApiService>(clock);
  preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
  auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
  // AuthService needs api to exist first, so the session can only be handed to the API clients
  // afterwards.
  api->setSession(auth.get());
  refusingApi->setSession(auth.get());
  skillGaps = std::make_unique<services::SkillGapService>(*auth, *api);
  refusingSkillGaps = std::make_unique<services::SkillGapService>(*auth, *refusingApi);
  compliance = std::make_unique<services::ComplianceService>(*auth, *api);
  refusingCompliance = std::make_unique<services::ComplianceService>(*auth, *refusingApi);
  skillGapProvider = std::make_unique<SkillGapProvider>(*skillGaps);
  complianceProvider = std::make_unique<ComplianceProvider>(*compliance);
  skillGapCounter_ = skillGapProvider->addListener([this] { ++skillGapNotifications; });
  complianceCounter_ = complianceProvider->addListener([this] { ++complianceNotifications; });
}

ComplianceBackendFixture::~ComplianceBackendFixture() {
  // The listeners capture this, so they are dropped before the providers go.
  skillGapCounter_ = {};
  complianceCounter_ = {};
  complianceProvider.reset();
  skillGapProvider.reset();
  DotEnv::instance().reset({});
}

void ComplianceBackendFixture::signIn(const char* email) {
  // login gives nullopt on success. A failed ASSERT here leaves only this helper, and the calling
  // test goes on.
  ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
}

void ComplianceBackendFixture::signOut() { test::await(auth->logout()); }

std::string ComplianceBackendFixture::token() const { return auth->getToken().value_or(""); }

// Compares the path in its encoded form; the query is recorded apart, so requests with different
// filters all match.
std::vector<test::RecordedRequest> ComplianceBackendFixture::requestsTo(const std::string& path) const {
  std::vector<test::RecordedRequest> found;
  for (auto& r : backend.requests()) {
    if (r.path == path) found.push_back(r);
  }
  return found;
}

}  // namespace quorlen::app
