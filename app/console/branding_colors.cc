/*
 * Turns colour codes into colours and back, and works out luminance and hue for them. No state is
 * kept between calls. The methods that take a code and need its channels go through one parser, so
 * a code it rejects gives no hue and no warning.
 */
#include "app/console/branding_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quorlen::app {
namespace {

bool brandingHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool brandingShortCode(std::string_view code) {
  return code.size() == 4 && code[0] == '#' && std::all_of(code.begin() + 1, code.end(), brandingHexDigit);
}

double brandingLinear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<ui::Color> BrandingColors::parseHexColor(std::string_view code) {
  std::string text(code);
  // "#1af" becomes "#11aaff"; without the "#", three digits are not doubled.
  if (brandingShortCode(text)) text = std::string("#") + text[1] + text[1] + text[2] + text[2] + text[3] + text[3];
  // The opaque alpha goes in front before the "#" is taken out: "#6A1B9A" becomes "ff#6A1B9A",
  // then "ff6A1B9A".
  if (text.size() == 6 || text.size() == 7) text = "ff" + text;
  if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash, 1);
  // Sixteen digits is the most a 64-bit reading takes; the colour is its low 32 bits.
  if (text.empty() || text.size() > 16 || !std::all_of(text.begin(), text.end(), brandingHexDigit)) {
    return std::nullopt;
  }
  // The check above leaves one to sixteen hexadecimal digits, so this neither throws nor
  // overflows.
  const std::uint64_t value = std::stoull(text, nullptr, 16);
  return ui::Color(static_cast<std::uint32_t>(value & 0xffffffffu));
}

bool BrandingColors::isAcceptedCode(std::string_view code) {
  if (code.empty() || code[0] != '#' || (code.size() != 4 && code.size() != 7)) return false;
  return std::all_of(code.begin() + 1, code.end(), brandingHexDigit);
}

std::string BrandingColors::savedCode(std::string_view code) {
  if (!brandingShortCode(code)) return std::string(code);
  auto color = parseHexColor(code);
  return color ? toHex(*color) : std::string(code);
}

double BrandingColors::luminance(ui::Color color) {
  return 0.2126 * brandingLinear(color.red()) + 0.7152 * brandingLinear(color.green()) +
         0.0722 * brandingLinear(color.blue());
}

bool BrandingColors::hasContrastWarning(std::string_view code) {
  auto color = parseHexColor(code);
  // For example, #6A1B9A comes to about 0.06 and warns.
  return color && luminance(*color) < 0.15;
}

std::optional<double> BrandingColors::hueOf(std::string_view code) {
  auto color = parseHexColor(code);
  if (!color) return std::nullopt;
  return hueOf(*color);
}

double BrandingColors::hueOf(ui::Color color) {
  const double r = color.red() / 255.0;
  const double g = color.green() / 255.0;
  const double b = color.blue() / 255.0;
  const double high = std::max({r, g, b});
  const double delta = high - std::min({r, g, b});
  // A grey has no spread between its channels, and the divisions below would be by zero.
  if (delta == 0) return 0;
  double hue;
  if (high == r) {
    // fmod keeps the sign, so a red with more blue than green comes out negative: #FF0080 gives
    // about -30, which is lifted to 330 below.
    hue = 60 * std::fmod((g - b) / delta, 6.0);
  } else if (high == g) {
    hue = 60 * ((b - r) / delta + 2);
  } else {
    hue = 60 * ((r - g) / delta + 4);
  }
  if (hue < 0) hue += 360;
  // A tiny negative hue plus 360 can round to exactly 360, which counts as 0.
  return hue >= 360 ? hue - 360 : hue;
}

ui::Color BrandingColors::fromHue(double hue) {
  hue = std::fmod(hue, 360.0);
  if (hue < 0) hue += 360;
  const double value = 0.85;
  // Chroma is 0.7225 and the offset m 0.1275, so hue 120 gives channels 33, 217 and 33, or
  // #21D921.
  const double chroma = value * 0.85;
  const double x = chroma * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
  const double m = value - chroma;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue / 60.0)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  auto byte = [m](double channel) { return static_cast<int>(std::lround((channel + m) * 255)); };
  return ui::Color::fromArgb(255, byte(r), byte(g), byte(b));
}

std::string BrandingColors::toHex(ui::Color color) {
  // Exactly "#", six digits and the terminator.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red(), color.green(), color.blue());
  return text;
}

}  // namespace quorlen::app
