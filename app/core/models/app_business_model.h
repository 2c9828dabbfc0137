#pragma once

#include <string_view>

namespace quorlen::app {

// What kind of tenant this is; it picks the home screen, the feeds, the
// onboarding pages and the profile layout.
enum class AppBusinessModel { social, b2b, niche };

// The written form: "social", "b2b" or "niche".
std::string_view appBusinessModelName(AppBusinessModel model);
// "b2b" and "niche" exactly (case-sensitive); anything else is social.
AppBusinessModel appBusinessModelFromName(std::string_view name);

}  // namespace quorlen::app
