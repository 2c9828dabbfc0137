#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorlen::app {

// The settings whose values are ours to choose, in one place. One
// process-wide instance holds the defaults below; tests (and a future
// configuration source) replace it as a whole.
//
// The defaults are inline member initialisers on purpose: the test backend's
// demo data reads `AppSettings{}` without linking the app module.
class AppSettings {
 public:
  // The open social feed's tenant key: used when nothing else names a
  // tenant, by platform operators, and when a tenant simulation ends.
  std::string publicTenantKey = "GENERAL_FEED_GATE";
  // Host by which the media service's delivery addresses are recognised.
  std::string mediaDeliveryDomain = "res.cloudinary.com";
  std::string mediaCloudName = "quorlen";
  std::string mediaUnsignedUploadPreset = "quorlen_unsigned";
  // The media service's upload API; the cloud name and resource type follow.
  std::string mediaUploadBaseUrl = "https://api.cloudinary.com/v1_1";
  // Web front-end that share links point to ("/video/<id>" is appended).
  std::string shareBaseUrl = "https://app.quorlen.com";
  // Scheme and host of the public backend that serves the certificate
  // validation page ("/api/b2b/compliance/validate/<hash>" is appended).
  std::string certificateValidationUrl = "https://app.quorlen.com";
  // Picture of a shop product that has none; empty draws a neutral picture
  // without any request.
  std::string productPlaceholderImageUrl;
  // The content factory's four digital presenters, in display order: the id
  // the render request sends as "avatarId" and the name on the presenter's card.
  std::string presenter1Id = "avatar-helena";
  std::string presenter1Name = "Helena";
  std::string presenter2Id = "avatar-rafael";
  std::string presenter2Name = "Rafael";
  std::string presenter3Id = "avatar-camila";
  std::string presenter3Name = "Camila";
  std::string presenter4Id = "avatar-eduardo";
  std::string presenter4Name = "Eduardo";
  // The demonstration tenants the console's tenant switcher offers besides
  // the public one: two corporate-training tenants and a shop.
  std::string demoTrainingTenantKey = "FIRM_UPSKILLS_8316";
  std::string demoAlternativeTenantKey = "FIRM_ALT_2_TAG";
  std::string demoStoreTenantKey = "MINT_STORE_ID";

  // The defaults, each overridden by its key in the configuration asset when
  // present and non-empty (QUORLEN_PUBLIC_TENANT_KEY, QUORLEN_MEDIA_DELIVERY_DOMAIN,
  // QUORLEN_MEDIA_CLOUD_NAME, QUORLEN_MEDIA_UPLOAD_PRESET,
  // QUORLEN_MEDIA_UPLOAD_BASE_URL, QUORLEN_SHARE_BASE_URL,
  // QUORLEN_CERTIFICATE_VALIDATION_URL, QUORLEN_PRODUCT_PLACEHOLDER_IMAGE_URL,
  // QUORLEN_PRESENTER_<n>_ID and QUORLEN_PRESENTER_<n>_NAME for n from 1 to 4,
  // QUORLEN_DEMO_TRAINING_TENANT_KEY, QUORLEN_DEMO_ALTERNATIVE_TENANT_KEY,
  // QUORLEN_DEMO_STORE_TENANT_KEY).
  using Lookup = std::function<std::optional<std::string>(const std::string& key)>;
  static AppSettings fromConfiguration(const Lookup& lookup);

  static const AppSettings& current();
  static void replace(AppSettings settings);
  static void restoreDefaults();
};

}  // namespace quorlen::app
