#include "tests/backend/tenant_settings_store.h"

#include <openssl/evp.h>

#include <glib.h>

#include <cstdio>
#include <utility>

namespace quorlen::test {
namespace {

using Json = TenantSettingsStore::Json;

std::string tenantSettingsSha256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string tenantSettingsNow() {
  GDateTime* time = g_date_time_new_now_utc();
  gchar* text = g_date_time_format_iso8601(time);
  std::string iso = text;
  g_free(text);
  g_date_time_unref(time);
  return iso;
}

const std::string& chainStart() {
  static const std::string zeros(64, '0');
  return zeros;
}

}  // namespace

std::shared_ptr<TenantSettingsStore> TenantSettingsStore::of(TestBackend& backend) {
  return std::static_pointer_cast<TenantSettingsStore>(
      backend.share(kSharedKey, [] { return std::make_shared<TenantSettingsStore>(); }));
}

std::shared_ptr<TenantSettingsStore> TenantSettingsStore::renew(TestBackend& backend) {
  auto store = std::make_shared<TenantSettingsStore>();
  backend.replaceShared(kSharedKey, store);
  return store;
}

TenantSettingsStore::TenantSettingsStore() {
  const Json off = {{"enabled", false}, {"providerType", "saml2"}, {"entryPoint", ""}, {"issuer", ""}, {"cert", ""}};
  for (const char* company : {"default", "company-acme", "company-chef", "company-forja"}) sso_[company] = off;
  sso_["company-acme"] = Json{{"enabled", true},
                              {"providerType", "saml2"},
                              {"entryPoint", "https://login.acme.demo/sso/saml"},
                              {"issuer", "acme-academy"},
                              {"cert", "MIIC-demo-certificate"}};

  const char* acme = "company-acme";
  record("CREATE_USER", "carla@acme.demo", "manager", acme, Json{{"email", "bruno@acme.demo"}},
         Json{{"resourceType", "User"}, {"resourceName", "Bruno Alves"}, {"resourceId", "u-bruno"}});
  record("UPDATE_COMPANY_LIMITS", "admin@quorlen.demo", "admin", acme, Json{{"maxUsers", 250}}, Json::object());
  for (int i = 0; i < 14; ++i) {
    record("CREATE_USER", "carla@acme.demo", "manager", acme,
           Json{{"email", "aluno" + std::to_string(i) + "@acme.demo"}},
           Json{{"resourceType", "User"}, {"resourceId", "u-" + std::to_string(i)}});
  }
  record("PUBLISH_TRACK", "carla@acme.demo", "manager", acme, Json::object(),
         Json{{"resourceType", "Track"}, {"resourceName", "Integração 2026"}});
  // A record the system made: no author.
  record("ISSUE_CERTIFICATE", "", "", acme, Json{{"video", "NR-10"}}, Json::object());
  // A resource name that a spreadsheet would run as a formula.
  record("UPDATE_USER_ROLE", "carla@acme.demo", "manager", acme, Json{{"role", "manager"}},
         Json{{"resourceType", "User"}, {"resourceName", "=HYPERLINK(\"http://x\",\"clique\")"}});
  record("DELETE_USER", "carla@acme.demo", "manager", acme, Json::object(),
         Json{{"resourceType", "User"}, {"resourceId", "u-3"}});
  record("SSO_CONFIG_CHANGE", "carla@acme.demo", "manager", acme, Json{{"enabled", true}}, Json::object());
  record("CREATE_USER", "otavio@chefclub.demo", "manager", "company-chef", Json::object(), Json::object());
}

void TenantSettingsStore::addTenant(const std::string& companyId, Json config) {
  std::lock_guard lock(mutex_);
  configs_[companyId] = std::move(config);
}

Json TenantSettingsStore::config(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  auto found = configs_.find(companyId);
  return found == configs_.end() ? Json::object() : found->second;
}

Json TenantSettingsStore::saveBranding(const std::string& companyId, const Json& branding) {
  std::lock_guard lock(mutex_);
  Json& config = configs_[companyId];
  if (!config.is_object()) config = Json::object();
  for (const auto& [key, value] : branding.items()) config[key] = value;
  return config;
}

Json TenantSettingsStore::sso(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  auto found = sso_.find(companyId);
  if (found != sso_.end()) return found->second;
  return Json{{"enabled", false}, {"providerType", "saml2"}, {"entryPoint", ""}, {"issuer", ""}, {"cert", ""}};
}

void TenantSettingsStore::saveSso(const std::string& companyId, Json sso) {
  std::lock_guard lock(mutex_);
  sso_[companyId] = std::move(sso);
}

bool TenantSettingsStore::ssoOn(const std::string& companyId) const {
  const Json settings = sso(companyId);
  auto enabled = settings.find("enabled");
  auto entryPoint = settings.find("entryPoint");
  return enabled != settings.end() && *enabled == true && entryPoint != settings.end() && entryPoint->is_string() &&
         !entryPoint->get<std::string>().empty();
}

void TenantSettingsStore::record(const std::string& action, const std::string& email, const std::string& role,
                                 const std::string& companyId, Json details, Json target) {
  std::lock_guard lock(mutex_);
  std::vector<Json>& chain = trails_[companyId];
  ++recorded_;
  Json entry = Json::object();
  entry["_id"] = "log-" + std::to_string(recorded_);
  entry["action"] = action;
  if (!email.empty()) entry["actorEmail"] = email;
  if (!role.empty()) entry["actorRole"] = role;
  entry["ipAddress"] = "10.0.0." + std::to_string(recorded_ % 250 + 1);
  entry["timestamp"] = tenantSettingsNow();
  entry["company_id"] = companyId;
  entry["details"] = std::move(details);
  entry["targetResource"] = std::move(target);
  const std::string previous = chain.empty() ? chainStart() : chain.back()["hash"].get<std::string>();
  entry["previousHash"] = previous;
  entry["hash"] = tenantSettingsSha256(previous + entry.dump());
  chain.push_back(std::move(entry));
}

std::vector<Json> TenantSettingsStore::trail(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  auto found = trails_.find(companyId);
  return found == trails_.end() ? std::vector<Json>{} : found->second;
}

Json TenantSettingsStore::verify(const std::string& companyId) const {
  std::string previous = chainStart();
  std::int64_t checked = 0;
  for (const Json& entry : trail(companyId)) {
    Json bare = entry;
    bare.erase("hash");
    const bool sound =
        entry["previousHash"] == previous && tenantSettingsSha256(previous + bare.dump()) == entry["hash"];
    if (!sound) return Json{{"isValid", false}, {"totalLogs", checked}, {"brokenAt", entry["_id"]}};
    previous = entry["hash"].get<std::string>();
    ++checked;
  }
  return Json{{"isValid", true}, {"totalLogs", checked}, {"brokenAt", nullptr}};
}

}  // namespace quorlen::test
