/*
 * Derives the tutor pages' accent from the configured primary colour, checking the text strictly
 * before it is parsed and falling back to the theme's seed.
 */
#include "app/learning/ai_tutor_accent.h"

#include <cctype>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/theme/theme_data.h"

namespace quorlen::app {

ui::Color AiTutorAccent::of(const AppConfig& config) {
  const std::string& text = config.primaryColor();
  bool sixDigits = text.size() == 7 && text[0] == '#';
  for (std::size_t i = 1; sixDigits && i < text.size(); ++i) {
    // The cast matters because isxdigit is undefined for negative char values; the first non-digit
    // ends the loop.
    sixDigits = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
  }
  if (!sixDigits) return ui::ThemeData::kDefaultSeed;
  return ui::Color::fromHex(text).value_or(ui::ThemeData::kDefaultSeed).withOpacity(1.0);
}

ui::Color AiTutorAccent::current() {
  // Without a registered session service the default configuration decides.
  if (!sl().isRegistered<services::AuthService>()) return of(AppConfig::defaultConfig());
  return of(sl().get<services::AuthService>()->configNotifier().value());
}

}  // namespace quorlen::app
