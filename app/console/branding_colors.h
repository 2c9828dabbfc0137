#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The colour rules of the branding tab, free of any widget.
class BrandingColors {
 public:
  static constexpr const char* kFallback = "#6A1B9A";

  // A colour code to a colour: "#abc" is written out to six digits, six
  // digits (with or without "#") are opaque, other lengths are read as they
  // stand (eight digits carry their own alpha). None when not hexadecimal.
  static std::optional<ui::Color> parseHexColor(std::string_view code);
  // "#" and exactly three or six hexadecimal digits, either case.
  static bool isAcceptedCode(std::string_view code);
  // The code as it is saved: three digits written out in upper-case six;
  // six digits as typed.
  static std::string savedCode(std::string_view code);
  // WCAG 2.0 relative luminance; alpha ignored.
  static double luminance(ui::Color color);
  // Too dark to read: luminance below 0.15. False for a code that does not parse.
  static bool hasContrastWarning(std::string_view code);
  // Degrees from 0 to below 360; 0 for greys. None when the code does not parse.
  static std::optional<double> hueOf(std::string_view code);
  static double hueOf(ui::Color color);
  // The opaque colour of `hue` at saturation and value 0.85, channels rounded.
  static ui::Color fromHue(double hue);
  // "#RRGGBB" in upper case, alpha dropped.
  static std::string toHex(ui::Color color);
};

}  // namespace quorlen::app
