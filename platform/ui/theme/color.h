#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen::ui {

// An sRGB colour as 0xAARRGGBB.
class Color {
 public:
  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t argb) : argb_(argb) {}
  static constexpr Color fromArgb(int a, int r, int g, int b) {
    return Color((std::uint32_t(a & 0xff) << 24) | (std::uint32_t(r & 0xff) << 16) | (std::uint32_t(g & 0xff) << 8) |
                 std::uint32_t(b & 0xff));
  }
  // "#RRGGBB" (opaque) or "#AARRGGBB"; anything else gives nullopt.
  static std::optional<Color> fromHex(std::string_view text);

  constexpr std::uint32_t argb() const { return argb_; }
  constexpr int alpha() const { return int(argb_ >> 24); }
  constexpr int red() const { return int((argb_ >> 16) & 0xff); }
  constexpr int green() const { return int((argb_ >> 8) & 0xff); }
  constexpr int blue() const { return int(argb_ & 0xff); }
  constexpr Color withAlpha(int a) const { return fromArgb(a, red(), green(), blue()); }
  Color withOpacity(double opacity) const;

  // "rgba(255,0,80,0.5)", independent of the locale.
  std::string css() const;
  // "#RRGGBB", or "#AARRGGBB" when not opaque.
  std::string hex() const;
  // WCAG relative luminance, 0 (black) to 1 (white).
  double luminance() const;
  static double contrast(Color a, Color b);
  // Black or white, whichever reads better on this colour.
  Color readableOn() const;
  // This colour moved toward white or black (whichever `background` is
  // further from) just far enough to read at `ratio` against it.
  Color readableAgainst(Color background, double ratio = 4.5) const;

  constexpr bool operator==(const Color&) const = default;

 private:
  std::uint32_t argb_ = 0xff000000;
};

}  // namespace quorlen::ui
