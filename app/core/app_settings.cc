#include "app/core/app_settings.h"

namespace quorlen::app {
namespace {

AppSettings& instance() {
  static AppSettings settings;
  return settings;
}

}  // namespace

AppSettings AppSettings::fromConfiguration(const Lookup& lookup) {
  AppSettings settings;
  const std::pair<const char*, std::string AppSettings::*> keys[] = {
      {"QUORLEN_PUBLIC_TENANT_KEY", &AppSettings::publicTenantKey},
      {"QUORLEN_MEDIA_DELIVERY_DOMAIN", &AppSettings::mediaDeliveryDomain},
      {"QUORLEN_MEDIA_CLOUD_NAME", &AppSettings::mediaCloudName},
      {"QUORLEN_MEDIA_UPLOAD_PRESET", &AppSettings::mediaUnsignedUploadPreset},
      {"QUORLEN_MEDIA_UPLOAD_BASE_URL", &AppSettings::mediaUploadBaseUrl},
      {"QUORLEN_SHARE_BASE_URL", &AppSettings::shareBaseUrl},
      {"QUORLEN_CERTIFICATE_VALIDATION_URL", &AppSettings::certificateValidationUrl},
      {"QUORLEN_DEMO_TRAINING_TENANT_KEY", &AppSettings::demoTrainingTenantKey},
      {"QUORLEN_DEMO_ALTERNATIVE_TENANT_KEY", &AppSettings::demoAlternativeTenantKey},
      {"QUORLEN_DEMO_STORE_TENANT_KEY", &AppSettings::demoStoreTenantKey},
  };
  for (const auto& [key, field] : keys) {
    auto value = lookup(key);
    if (value && !value->empty()) settings.*field = *value;
  }
  return settings;
}

const AppSettings& AppSettings::current() { return instance(); }

void AppSettings::replace(AppSettings settings) { instance() = std::move(settings); }

void AppSettings::restoreDefaults() { instance() = AppSettings{}; }

}  // namespace quorlen::app
