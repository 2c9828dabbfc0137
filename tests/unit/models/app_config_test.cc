/*
 * Pins down how AppConfig turns a JSON map into values, how two configurations combine, and what
 * reaches an output stream. Decoding is checked first against an empty map and then through a
 * table of small maps, each compared only on the fields it names. Merging is checked with a
 * fixture holding two configurations with differing values, where the object that merge is called
 * on takes priority and its argument fills the gaps. No state passes between tests, since
 * GoogleTest builds the fixture anew for each one.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/app_config.h"
#include "app/core/models/model_decode_error.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using nlohmann::literals::operator""_json;
using Strings = std::vector<std::string>;

TEST(AppConfig, EmptyMapAndTheDefaultConfigurationDifferOnNameColourAndGifts) {
  AppConfig decoded = AppConfig::fromMap(json::object());
  EXPECT_EQ(decoded.appName(), "Trelm");
  EXPECT_EQ(decoded.businessModel(), AppBusinessModel::social);
  EXPECT_FALSE(decoded.enableShoppableLink());
  EXPECT_FALSE(decoded.enableTrainingProgress());
  EXPECT_FALSE(decoded.enableGifts());
  EXPECT_EQ(decoded.primaryColor(), "#FF0000");
  EXPECT_EQ(decoded.allowedTags(), Strings{});
  EXPECT_EQ(decoded.enabledRewardCategories(), (Strings{"retail", "corporate", "esg"}));
  EXPECT_FALSE(decoded.worksCouncilModeEnabled());
  EXPECT_EQ(decoded.dataResidencyRegion(), "us-east");
  EXPECT_FALSE(decoded.apiKey());
  EXPECT_FALSE(decoded.logoLight());
  EXPECT_FALSE(decoded.logoDark());
  EXPECT_EQ(decoded.usageLimits(), json::object());

  // Starting from the decoded fields and changing just three makes the comparison cover the rest
  // as well: if a fallback in fromMap and the matching value in defaultConfig drift apart, this
  // fails even though the field is not named here.
  AppConfig::Fields expected = decoded.fields();
  expected.appName = "Quorlen";
  expected.primaryColor = "#FF0050";
  expected.enableGifts = true;
  EXPECT_EQ(AppConfig::defaultConfig().fields(), expected);
}

TEST(AppConfig, PresentValuesWinOverDefaultsAndAlternativesAreReadOnlyForMissingOrNull) {
  struct Case {
    json map;
    json expected;  // the fields to check, under their field names
  };
  // Flattens a configuration into JSON so that a case can look fields up by name. An unset
  // optional becomes JSON null, which keeps it distinct from an empty string.
  auto describe = [](const AppConfig& c) {
    return json{
        {"appName", c.appName()},
        {"model", appBusinessModelName(c.businessModel())},
        {"enableGifts", c.enableGifts()},
        {"allowedTags", c.allowedTags()},
        {"enabledRewardCategories", c.enabledRewardCategories()},
        {"worksCouncilModeEnabled", c.worksCouncilModeEnabled()},
        {"dataResidencyRegion", c.dataResidencyRegion()},
        {"apiKey", c.apiKey() ? json(*c.apiKey()) : json()},
        {"logoLight", c.logoLight() ? json(*c.logoLight()) : json()},
        {"logoDark", c.logoDark() ? json(*c.logoDark()) : json()},
        {"usageLimits", c.usageLimits()},
    };
  };
  // Null counts as missing, but an empty string, false or an empty list is a real value and stays:
  // a null app_name gives "Trelm" while "" gives "". Model names match by exact case, so "B2B"
  // falls back to social just as an unknown name does. Where both spellings of a key are present,
  // the snake_case one wins unless it is null.
  const std::vector<Case> cases = {
      {R"({"app_name": null})"_json, R"({"appName": "Trelm"})"_json},
      {R"({"app_name": ""})"_json, R"({"appName": ""})"_json},
      {R"({"enable_gifts": false, "enabled_reward_categories": []})"_json,
       R"({"enableGifts": false, "enabledRewardCategories": []})"_json},
      {R"({"model": "b2b"})"_json, R"({"model": "b2b"})"_json},
      {R"({"model": "niche"})"_json, R"({"model": "niche"})"_json},
      {R"({"model": "B2B"})"_json, R"({"model": "social"})"_json},
      {R"({"model": "enterprise"})"_json, R"({"model": "social"})"_json},
      {R"({"model": null})"_json, R"({"model": "social"})"_json},
      {R"({"dataResidencyRegion": "eu-west"})"_json, R"({"dataResidencyRegion": "eu-west"})"_json},
      {R"({"data_residency_region": "sa-east", "dataResidencyRegion": "eu-west"})"_json,
       R"({"dataResidencyRegion": "sa-east"})"_json},
      {R"({"data_residency_region": null, "dataResidencyRegion": "eu-west"})"_json,
       R"({"dataResidencyRegion": "eu-west"})"_json},
      // The alternative is not even looked at, so its wrong type does not matter.
      {R"({"data_residency_region": "sa-east", "dataResidencyRegion": 5})"_json,
       R"({"dataResidencyRegion": "sa-east"})"_json},
      {R"({"works_council_mode_enabled": false, "worksCouncilModeEnabled": true})"_json,
       R"({"worksCouncilModeEnabled": false})"_json},
      {R"({"worksCouncilModeEnabled": true})"_json, R"({"worksCouncilModeEnabled": true})"_json},
      {R"({"apiKey": "k2", "logoLight": "l2", "logo_dark": "d1", "logoDark": "d2"})"_json,
       R"({"apiKey": "k2", "logoLight": "l2", "logoDark": "d1"})"_json},
      {R"({"usageLimits": {"seats": 50, "storage": {"gb": 10}}})"_json,
       R"({"usageLimits": {"seats": 50, "storage": {"gb": 10}}})"_json},
      {R"({"allowed_tags": ["safety", "onboarding"]})"_json, R"({"allowedTags": ["safety", "onboarding"]})"_json},
  };
  for (const auto& c : cases) {
    json actual = describe(AppConfig::fromMap(c.map));
    for (const auto& [field, value] : c.expected.items()) {
      // A field name that describe does not produce makes operator[] insert null here, so a
      // misspelt name in a case fails the comparison unless the expected value is itself null.
      EXPECT_EQ(actual[field], value) << c.map.dump() << " field " << field;
    }
  }
}

TEST(AppConfig, BusinessModelNamesRoundTrip) {
  // The enumerators are listed by hand, so a new business model is only covered once it is added
  // to this list.
  for (auto model : {AppBusinessModel::social, AppBusinessModel::b2b, AppBusinessModel::niche}) {
    EXPECT_EQ(appBusinessModelFromName(appBusinessModelName(model)), model);
  }
}

// The two sides differ in each value that both of them set, so a merged value shows which side it
// came from. The first leaves the logos and usage limits unset, which gives the merge something to
// fill.
class AppConfigMerge : public ::testing::Test {
 protected:
  AppConfig discovery = AppConfig({
      .appName = "Acme",
      .primaryColor = "#112233",
      .allowedTags = {"a"},
      .apiKey = "tenant-a",
  });
  AppConfig user = AppConfig({
      .appName = "User Co",
      .businessModel = AppBusinessModel::b2b,
      .enableGifts = true,
      .primaryColor = "#445566",
      .allowedTags = {"safety"},
      .enabledRewardCategories = {"esg"},
      .dataResidencyRegion = "eu-west",
      .apiKey = "tenant-b",
      .logoLight = "light.png",
      .logoDark = "dark.png",
      .usageLimits = {{"seats", 5}},
  });
};

TEST_F(AppConfigMerge, KeepsWhatIsSetFillsWhatIsEmptyAndOrsTheFlags) {
  AppConfig merged = discovery.merge(user);
  EXPECT_EQ(merged.appName(), "Acme");
  EXPECT_EQ(merged.primaryColor(), "#112233");
  // An enum has no empty state to fill, so the receiver's social stays although the other side
  // says b2b.
  EXPECT_EQ(merged.businessModel(), AppBusinessModel::social);
  EXPECT_TRUE(merged.enableGifts());
  EXPECT_FALSE(merged.enableShoppableLink());
  EXPECT_EQ(merged.allowedTags(), Strings{"a"});
  // The first configuration never set these categories, but their default list is not empty, so it
  // counts as set and the other side's {"esg"} is ignored. The region "us-east" below survives for
  // the same reason.
  EXPECT_EQ(merged.enabledRewardCategories(), (Strings{"retail", "corporate", "esg"}));
  EXPECT_EQ(merged.dataResidencyRegion(), "us-east");
  EXPECT_EQ(merged.apiKey(), "tenant-a");
  EXPECT_EQ(merged.logoLight(), "light.png");
  EXPECT_EQ(merged.logoDark(), "dark.png");
  EXPECT_EQ(merged.usageLimits(), user.usageLimits());

  // These fields are blanked explicitly because leaving them out would bring in their non-empty
  // defaults, and the merge would then have nothing to fill. The tags and the key can be left out,
  // since they start empty.
  AppConfig::Fields blank = {.appName = "",
                             .primaryColor = "",
                             .enabledRewardCategories = {},
                             .dataResidencyRegion = "",
                             .usageLimits = json::object()};
  AppConfig filled = AppConfig(blank).merge(user);
  EXPECT_EQ(filled.appName(), "User Co");
  EXPECT_EQ(filled.primaryColor(), "#445566");
  EXPECT_EQ(filled.allowedTags(), Strings{"safety"});
  EXPECT_EQ(filled.enabledRewardCategories(), Strings{"esg"});
  EXPECT_EQ(filled.dataResidencyRegion(), "eu-west");
  EXPECT_EQ(filled.apiKey(), "tenant-b");
  EXPECT_EQ(filled.businessModel(), AppBusinessModel::social);
}

TEST_F(AppConfigMerge, EachFlagIsOnWhenEitherSideHasIt) {
  using Flag = bool AppConfig::Fields::*;
  // Pointers to members let one body test four flags over the four on/off pairs, 16 merges in
  // total. For example, false on the receiver and true on the argument must give true. A new flag
  // has to be added to this list to be covered.
  for (Flag flag : {&AppConfig::Fields::enableShoppableLink, &AppConfig::Fields::enableTrainingProgress,
                    &AppConfig::Fields::enableGifts, &AppConfig::Fields::worksCouncilModeEnabled}) {
    for (bool mine : {false, true}) {
      for (bool theirs : {false, true}) {
        AppConfig::Fields a;
        AppConfig::Fields b;
        a.*flag = mine;
        b.*flag = theirs;
        EXPECT_EQ(AppConfig(a).merge(AppConfig(b)).fields().*flag, mine || theirs);
      }
    }
  }
}

TEST_F(AppConfigMerge, NoOtherConfigurationAndTheInputsStayAsTheyWere) {
  EXPECT_EQ(discovery.merge(std::nullopt), discovery);
  // Copies are taken before merging so that a merge which wrote into either operand would show up
  // in the comparisons below.
  AppConfig discoveryBefore = discovery;
  AppConfig userBefore = user;
  AppConfig::Fields emptyName = discovery.fields();
  emptyName.appName = "";
  // The results of these two calls are dropped on purpose, as only side effects on the operands
  // matter. The empty name takes the path where a value is filled in from the user side.
  AppConfig(emptyName).merge(user);
  discovery.merge(user);
  EXPECT_EQ(discovery, discoveryBefore);
  EXPECT_EQ(user, userBefore);
  // An empty name decoded from the backend is kept until a merge fills it.
  AppConfig decoded = AppConfig::fromMap(R"({"app_name": ""})"_json);
  EXPECT_EQ(decoded.merge(user).appName(), "User Co");
}

TEST(AppConfig, DebugDescriptionHidesTheTenantKey) {
  std::ostringstream out;
  out << AppConfig({.appName = "Acme", .apiKey = "tk_live_5ecret"});
  EXPECT_NE(out.str().find("Acme"), std::string::npos);
  EXPECT_EQ(out.str().find("tk_live_5ecret"), std::string::npos);
  // Finding the placeholder shows that the key is still reported as present, which the absence of
  // its text alone would not prove.
  EXPECT_NE(out.str().find("<hidden>"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::app
