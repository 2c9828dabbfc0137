/*
 * Builds tenant configurations from fixed values or from JSON, combines two of them and prints one
 * for debugging. Decoding and merging fill a plain Fields value first and wrap it last, so neither
 * changes an existing AppConfig.
 */
#include "app/core/models/app_config.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

AppConfig::AppConfig(Fields fields) : fields_(std::move(fields)) {}

AppConfig AppConfig::defaultConfig() {
  // Fields not named here keep their member defaults, for example the three reward categories and
  // "us-east".
  return AppConfig({
      .appName = "Quorlen",
      .enableGifts = true,
      .primaryColor = "#FF0050",
  });
}

AppConfig AppConfig::fromMap(const nlohmann::json& map) {
  JsonReader in(map);
  // An untouched Fields supplies the fallbacks, so these defaults are written in the header alone.
  Fields defaults;
  Fields f;
  f.appName = in.text("app_name", defaults.appName);
  f.businessModel = appBusinessModelFromName(in.text("model", "social"));
  f.enableShoppableLink = in.flag("enable_shoppable_link", false);
  f.enableTrainingProgress = in.flag("enable_training_progress", false);
  f.enableGifts = in.flag("enable_gifts", false);
  f.primaryColor = in.text("primary_color", defaults.primaryColor);
  f.allowedTags = in.textList("allowed_tags");
  f.enabledRewardCategories = in.textList("enabled_reward_categories", defaults.enabledRewardCategories);
  // Fields read through pick accept a snake_case or a camelCase key; those above are looked up
  // under one key only.
  f.worksCouncilModeEnabled = in.flag(in.pick("works_council_mode_enabled", "worksCouncilModeEnabled"), false);
  f.dataResidencyRegion =
      in.text(in.pick("data_residency_region", "dataResidencyRegion"), defaults.dataResidencyRegion);
  f.apiKey = in.optionalText(in.pick("api_key", "apiKey"));
  f.logoLight = in.optionalText(in.pick("logo_light", "logoLight"));
  f.logoDark = in.optionalText(in.pick("logo_dark", "logoDark"));
  f.usageLimits = in.object(in.pick("usage_limits", "usageLimits")).value_or(nlohmann::json::object());
  return AppConfig(std::move(f));
}

AppConfig AppConfig::merge(const std::optional<AppConfig>& other) const {
  if (!other) return *this;
  const Fields& o = other->fields_;
  Fields f = fields_;
  // Empty counts as not set, but a default does not: a configuration decoded without a name holds
  // "Trelm", so the other one's name is not taken.
  auto fill = [](auto& mine, const auto& theirs) {
    if (mine.empty()) mine = theirs;
  };
  // Tests for presence, not content: an optional that holds an empty text counts as set and is
  // kept.
  auto fillUnset = [](auto& mine, const auto& theirs) {
    if (!mine) mine = theirs;
  };
  fill(f.appName, o.appName);
  fill(f.primaryColor, o.primaryColor);
  fill(f.dataResidencyRegion, o.dataResidencyRegion);
  // The merge can only switch a flag on; false here does not override true in the other
  // configuration.
  f.enableShoppableLink = f.enableShoppableLink || o.enableShoppableLink;
  f.enableTrainingProgress = f.enableTrainingProgress || o.enableTrainingProgress;
  f.enableGifts = f.enableGifts || o.enableGifts;
  f.worksCouncilModeEnabled = f.worksCouncilModeEnabled || o.worksCouncilModeEnabled;
  fill(f.allowedTags, o.allowedTags);
  fill(f.enabledRewardCategories, o.enabledRewardCategories);
  fill(f.usageLimits, o.usageLimits);
  fillUnset(f.apiKey, o.apiKey);
  fillUnset(f.logoLight, o.logoLight);
  fillUnset(f.logoDark, o.logoDark);
  return AppConfig(std::move(f));
}

std::ostream& operator<<(std::ostream& out, const AppConfig& config) {
  nlohmann::ordered_json j;
  j["appName"] = config.appName();
  j["businessModel"] = appBusinessModelName(config.businessModel());
  j["enableShoppableLink"] = config.enableShoppableLink();
  j["enableTrainingProgress"] = config.enableTrainingProgress();
  j["enableGifts"] = config.enableGifts();
  j["primaryColor"] = config.primaryColor();
  j["allowedTags"] = config.allowedTags();
  j["enabledRewardCategories"] = config.enabledRewardCategories();
  j["worksCouncilModeEnabled"] = config.worksCouncilModeEnabled();
  j["dataResidencyRegion"] = config.dataResidencyRegion();
  j["apiKey"] = JsonWriter::masked(config.apiKey());
  j["logoLight"] = JsonWriter::nullable(config.logoLight());
  j["logoDark"] = JsonWriter::nullable(config.logoDark());
  j["usageLimits"] = config.usageLimits();
  return out << "AppConfig" << JsonWriter::debugText(j);
}

}  // namespace quorlen::app
