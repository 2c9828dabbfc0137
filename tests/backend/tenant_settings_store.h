#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The tenants' settings that several sets of routes read and change: each
// company's single sign-on, its branding laid over the tenant configuration
// that discovery sends, and the audit trail (one SHA-256 chain per company,
// each hash taken over the previous hash and the record's other keys).
// Acme Academy starts with SSO on and a trail of more than one page; Chef
// Club with a short trail. Safe to call from any handler.
class TenantSettingsStore {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* kSharedKey = "tenant-settings-store";

  // The store on `backend`, made on first use.
  static std::shared_ptr<TenantSettingsStore> of(TestBackend& backend);
  // Puts a fresh store on `backend` and returns it.
  static std::shared_ptr<TenantSettingsStore> renew(TestBackend& backend);

  TenantSettingsStore();

  // The configuration discovery sends for the company, before any branding save.
  void addTenant(const std::string& companyId, Json config);
  // The company's configuration with its saved branding over it ("{}" for an unknown one).
  Json config(const std::string& companyId) const;
  // Lays `branding` (configuration keys) over the company's configuration; the whole result.
  Json saveBranding(const std::string& companyId, const Json& branding);

  // {"enabled", "providerType", "entryPoint", "issuer", "cert"}.
  Json sso(const std::string& companyId) const;
  void saveSso(const std::string& companyId, Json sso);
  // Whether the company's users sign in through their identity provider.
  bool ssoOn(const std::string& companyId) const;

  // Appends a record to the company's chain. An empty e-mail or role leaves the key out.
  void record(const std::string& action, const std::string& email, const std::string& role,
              const std::string& companyId, Json details, Json target);
  // The company's records, oldest first.
  std::vector<Json> trail(const std::string& companyId) const;
  // {"isValid", "totalLogs", "brokenAt"} over the company's chain.
  Json verify(const std::string& companyId) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Json> configs_;
  std::map<std::string, Json> sso_;
  std::map<std::string, std::vector<Json>> trails_;
  std::uint64_t recorded_ = 0;
};

}  // namespace quorlen::test
