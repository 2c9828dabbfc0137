/*
 * Checks the text's shape before parsing it, and falls back to the default seed when either step
 * fails.
 */
#include "app/core/controls/brand_color.h"

#include "platform/ui/theme/theme_data.h"

namespace quorlen::app {

ui::Color brandColor(const AppConfig& config) {
  const std::string& text = config.primaryColor();
  if (text.size() == 7 && text[0] == '#') {
    if (auto color = ui::Color::fromHex(text)) return *color;
  }
  return ui::ThemeData::kDefaultSeed;
}

}  // namespace quorlen::app
