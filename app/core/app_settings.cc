/*
 * Builds settings from a key lookup and holds the one process-wide object. fromConfiguration only
 * returns a new object; it takes effect once passed to replace, and until then current gives the
 * defaults. replace and restoreDefaults assign into the same object, so a reference from current
 * stays valid and shows the new values. Nothing here locks, so replacement must not overlap with
 * reads on another thread.
 */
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
  // Pairs each key with a pointer to its member, so one loop can fill them; a new configurable
  // field needs a row here.
  const std::pair<const char*, std::string AppSettings::*> keys[] = {
      {"QUORLEN_PUBLIC_TENANT_KEY", &AppSettings::publicTenantKey},
      {"QUORLEN_MEDIA_DELIVERY_DOMAIN", &AppSettings::mediaDeliveryDomain},
      {"QUORLEN_MEDIA_CLOUD_NAME", &AppSettings::mediaCloudName},
      {"QUORLEN_MEDIA_UPLOAD_PRESET", &AppSettings::mediaUnsignedUploadPreset},
      {"QUORLEN_MEDIA_UPLOAD_BASE_URL", &AppSettings::mediaUploadBaseUrl},
      {"QUORLEN_SHARE_BASE_URL", &AppSettings::shareBaseUrl},
      {"QUORLEN_CERTIFICATE_VALIDATION_URL", &AppSettings::certificateValidationUrl},
      {"QUORLEN_PRODUCT_PLACEHOLDER_IMAGE_URL", &AppSettings::productPlaceholderImageUrl},
      {"QUORLEN_PRESENTER_1_ID", &AppSettings::presenter1Id},
      {"QUORLEN_PRESENTER_1_NAME", &AppSettings::presenter1Name},
      {"QUORLEN_PRESENTER_2_ID", &AppSettings::presenter2Id},
      {"QUORLEN_PRESENTER_2_NAME", &AppSettings::presenter2Name},
      {"QUORLEN_PRESENTER_3_ID", &AppSettings::presenter3Id},
      {"QUORLEN_PRESENTER_3_NAME", &AppSettings::presenter3Name},
      {"QUORLEN_PRESENTER_4_ID", &AppSettings::presenter4Id},
      {"QUORLEN_PRESENTER_4_NAME", &AppSettings::presenter4Name},
      {"QUORLEN_DEMO_TRAINING_TENANT_KEY", &AppSettings::demoTrainingTenantKey},
      {"QUORLEN_DEMO_ALTERNATIVE_TENANT_KEY", &AppSettings::demoAlternativeTenantKey},
      {"QUORLEN_DEMO_STORE_TENANT_KEY", &AppSettings::demoStoreTenantKey},
  };
  for (const auto& [key, field] : keys) {
    auto value = lookup(key);
    // A configuration cannot blank a setting: an empty QUORLEN_PRESENTER_1_ID still leaves
    // "avatar-helena".
    if (value && !value->empty()) settings.*field = *value;
  }
  return settings;
}

const AppSettings& AppSettings::current() { return instance(); }

void AppSettings::replace(AppSettings settings) { instance() = std::move(settings); }

void AppSettings::restoreDefaults() { instance() = AppSettings{}; }

}  // namespace quorlen::app
