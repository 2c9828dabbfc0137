// A manager's session against the test backend for the console benchmarks:
// the backend with its sample data, the services the console reads through
// and the console state, registered where the tabs look them up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/commerce/ecommerce_service.h"
#include "app/console/management_provider.h"
#include "app/core/models/app_config.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "bench/scratch_directory.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/test_backend.h"

namespace quorlen::bench {

class ConsoleBenchSession {
 public:
  // `data` installs the routes and records beyond the shared sample data.
  explicit ConsoleBenchSession(const std::function<void(test::TestBackend&)>& data = {});
  ~ConsoleBenchSession();
  ConsoleBenchSession(const ConsoleBenchSession&) = delete;
  ConsoleBenchSession& operator=(const ConsoleBenchSession&) = delete;

  // Signs in with the demo password; says why on stderr when it cannot.
  bool signIn(const std::string& email);
  // Changes the signed-in company's feature flags.
  void setFlags(const std::function<void(app::AppConfig::Fields&)>& change);

  test::TestBackend& backend() { return backend_; }
  services::ApiService& api() { return *api_; }
  services::AuthService& auth() { return *auth_; }
  const std::shared_ptr<app::ManagementProvider>& provider() const { return provider_; }

 private:
  // First, so it is removed after everything that writes into it.
  ScratchDirectory directory_;
  test::TestBackend backend_;
  std::shared_ptr<services::ApiService> api_;
  std::unique_ptr<storage::PreferencesStore> preferences_;
  storage::MemorySecureStore secure_;
  std::shared_ptr<services::AuthService> auth_;
  std::unique_ptr<services::VideoService> videos_;
  std::unique_ptr<services::EcommerceService> shop_;
  std::shared_ptr<app::ManagementProvider> provider_;
};

}  // namespace quorlen::bench
