#include <gtest/gtest.h>

#include <map>

#include "app/core/app_settings.h"

namespace quorlen::app {
namespace {

TEST(AppSettings, ConfigurationKeysOverrideOnlyWhenPresentAndNonEmpty) {
  const std::map<std::string, std::string> env = {
      {"QUORLEN_MEDIA_UPLOAD_BASE_URL", "http://127.0.0.1:4000/v1_1"},
      {"QUORLEN_PUBLIC_TENANT_KEY", ""},
      {"API_BASE_URL", "http://127.0.0.1:4000"},
      {"QUORLEN_CERTIFICATE_VALIDATION_URL", "http://127.0.0.1:4000"},
      {"QUORLEN_DEMO_TRAINING_TENANT_KEY", "DEMO_B2B_ACME_KEY"},
      {"QUORLEN_DEMO_STORE_TENANT_KEY", ""},
  };
  auto settings = AppSettings::fromConfiguration([&](const std::string& key) -> std::optional<std::string> {
    auto it = env.find(key);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(settings.mediaUploadBaseUrl, "http://127.0.0.1:4000/v1_1");
  EXPECT_EQ(settings.publicTenantKey, AppSettings{}.publicTenantKey);
  EXPECT_EQ(settings.mediaDeliveryDomain, AppSettings{}.mediaDeliveryDomain);
  EXPECT_EQ(settings.certificateValidationUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(settings.demoTrainingTenantKey, "DEMO_B2B_ACME_KEY");
  EXPECT_EQ(settings.demoAlternativeTenantKey, "FIRM_ALT_2_TAG");
  EXPECT_EQ(settings.demoStoreTenantKey, "MINT_STORE_ID");
}

}  // namespace
}  // namespace quorlen::app
