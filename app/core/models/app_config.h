#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/app_business_model.h"

namespace quorlen::app {

// The configuration of one tenant: name, business model, brand colour,
// feature flags, tags, reward categories, region, tenant key, logos and
// usage limits. An immutable value; it has no JSON writer (the user record
// writes a reduced copy of it).
class AppConfig {
 public:
  // Every field, in order; the member defaults are those of fromMap, which
  // differ on purpose from defaultConfig().
  struct Fields {
    std::string appName = "Trelm";
    AppBusinessModel businessModel = AppBusinessModel::social;
    bool enableShoppableLink = false;
    bool enableTrainingProgress = false;
    bool enableGifts = false;
    // "#" and six hexadecimal digits; not checked here, the theme decides.
    std::string primaryColor = "#FF0000";
    std::vector<std::string> allowedTags;
    std::vector<std::string> enabledRewardCategories = {"retail", "corporate", "esg"};
    bool worksCouncilModeEnabled = false;
    std::string dataResidencyRegion = "us-east";
    // The tenant key: a secret, masked in debug output.
    std::optional<std::string> apiKey;
    std::optional<std::string> logoLight;
    std::optional<std::string> logoDark;
    // A JSON object, taken over as the backend sends it.
    nlohmann::json usageLimits = nlohmann::json::object();

    bool operator==(const Fields&) const = default;
  };

  explicit AppConfig(Fields fields);

  // The configuration in use until a tenant discovery succeeds: "Quorlen",
  // "#FF0050", gifts on.
  static AppConfig defaultConfig();

  // Decodes a JSON object ("config" of a discovery reply or of a user
  // record). Throws ModelDecodeError on any value of the wrong JSON type.
  static AppConfig fromMap(const nlohmann::json& map);

  // This configuration with its empty or unset fields filled from `other`:
  // texts and lists only when empty here, flags or-ed, keys and logos only
  // when none here, the business model always this one's.
  AppConfig merge(const std::optional<AppConfig>& other) const;

  const std::string& appName() const { return fields_.appName; }
  AppBusinessModel businessModel() const { return fields_.businessModel; }
  bool enableShoppableLink() const { return fields_.enableShoppableLink; }
  bool enableTrainingProgress() const { return fields_.enableTrainingProgress; }
  bool enableGifts() const { return fields_.enableGifts; }
  const std::string& primaryColor() const { return fields_.primaryColor; }
  const std::vector<std::string>& allowedTags() const { return fields_.allowedTags; }
  const std::vector<std::string>& enabledRewardCategories() const { return fields_.enabledRewardCategories; }
  bool worksCouncilModeEnabled() const { return fields_.worksCouncilModeEnabled; }
  const std::string& dataResidencyRegion() const { return fields_.dataResidencyRegion; }
  const std::optional<std::string>& apiKey() const { return fields_.apiKey; }
  const std::optional<std::string>& logoLight() const { return fields_.logoLight; }
  const std::optional<std::string>& logoDark() const { return fields_.logoDark; }
  const nlohmann::json& usageLimits() const { return fields_.usageLimits; }
  const Fields& fields() const { return fields_; }

  bool operator==(const AppConfig&) const = default;

 private:
  Fields fields_;
};

// Debug description; the tenant key is masked.
std::ostream& operator<<(std::ostream& out, const AppConfig& config);

}  // namespace quorlen::app
