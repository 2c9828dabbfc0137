/*
 * Parses, formats and measures colours. The contrast calculation rests on luminance(), which
 * linearises the channels before weighting them, and the two readable functions pick their result
 * by comparing contrast.
 */
#include "platform/ui/theme/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorlen::ui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    // Digits shift in from the right: "#1E293B" gives 0x001E293B, and the six-digit case below
    // then fills the top byte to make 0xFF1E293B.
    value = (value << 4) | std::uint32_t(d);
  }
  if (text.size() == 6) value |= 0xff000000u;
  return Color(value);
}

Color Color::withOpacity(double opacity) const {
  return withAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
}

std::string Color::css() const {
  // Alpha in thousandths by hand: printf("%f") would follow LC_NUMERIC.
  int milli = int(std::lround(alpha() * 1000.0 / 255.0));
  char buf[48];
  if (milli == 1000) {
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,1)", red(), green(), blue());
  } else {
    // The zero padding matters: alpha 1 rounds to 4 thousandths and must print as 0.004, not 0.4.
    // Alpha 254 rounds to 996, so only 255 takes the branch above.
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,0.%03d)", red(), green(), blue(), milli);
  }
  return buf;
}

std::string Color::hex() const {
  char buf[16];
  if (alpha() == 0xff) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", red(), green(), blue());
  } else {
    std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(argb_));
  }
  return buf;
}

double Color::luminance() const { return 0.2126 * linear(red()) + 0.7152 * linear(green()) + 0.0722 * linear(blue()); }

double Color::contrast(Color a, Color b) {
  double la = a.luminance(), lb = b.luminance();
  // The result does not depend on argument order and runs from 1 for equal luminance to 1.05 /
  // 0.05 = 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color Color::readableOn() const {
  const Color black(0xff000000), white(0xffffffff);
  return contrast(*this, white) >= contrast(*this, black) ? white : black;
}

Color Color::readableAgainst(Color background, double ratio) const {
  const Color opaque = withAlpha(0xff);
  // Black and white contrast equally with a background of luminance about 0.179, so below 0.18
  // white offers more room and otherwise black does.
  const int target = background.luminance() < 0.18 ? 255 : 0;
  auto toward = [&](int channel, double amount) { return int(std::lround(channel + (target - channel) * amount)); };
  // Step 0 tests the colour unchanged, and each further step covers 5% of the way: a channel of
  // 100 heading for 255 is 178 at step 10. Contrast is measured as if opaque, while the returned
  // colour keeps its alpha.
  for (int step = 0; step <= 20; ++step) {
    const double amount = step / 20.0;
    const Color moved = fromArgb(alpha(), toward(red(), amount), toward(green(), amount), toward(blue(), amount));
    if (contrast(moved.withAlpha(0xff), background) >= ratio) return moved;
  }
  return opaque.readableOn().withAlpha(alpha());
}

}  // namespace quorlen::ui
