/*
 * Converts 8-bit sRGB colours to CIE LCh and back, to show one hue and chroma at a chosen
 * lightness. On the way in, toLch undoes the sRGB curve, goes through XYZ relative to the white
 * point to Lab, then to polar form; fromColor keeps the hue and chroma and drops the lightness. On
 * the way out, tone runs the path backwards through lchToLinearRgb, looking for a chroma that fits
 * sRGB before to8bit encodes and rounds it.
 */
#include "platform/ui/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlen::ui {
namespace {

// D65 white.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

double toLinear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

double labFInv(double f) {
  double f3 = f * f * f;
  // Tests the cube, not f, so it switches where labF does: L* 8 gives f = 24/116, whose cube is
  // 216/24389.
  return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

struct Rgb {
  double r, g, b;
  bool inGamut() const {
    // Slack for rounding error; to8bit clamps the small overshoot it lets through.
    constexpr double e = 1e-9;
    return r >= -e && r <= 1 + e && g >= -e && g <= 1 + e && b >= -e && b <= 1 + e;
  }
};

Rgb lchToLinearRgb(double l, double c, double h) {
  double rad = h * std::numbers::pi / 180.0;
  double a = c * std::cos(rad), bb = c * std::sin(rad);
  double fy = (l + 16.0) / 116.0;
  double fx = fy + a / 500.0, fz = fy - bb / 200.0;
  double x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

int to8bit(double linearChannel) {
  return int(std::lround(std::clamp(fromLinear(std::clamp(linearChannel, 0.0, 1.0)), 0.0, 1.0) * 255.0));
}

}  // namespace

TonalPalette::Lch TonalPalette::toLch(Color color) {
  double r = toLinear(color.red()), g = toLinear(color.green()), b = toLinear(color.blue());
  double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
  double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
  double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
  // atan2 gives -180 to 180 degrees, so -90 becomes 270.
  if (h < 0) h += 360.0;
  return {l, std::hypot(a, bb), h};
}

TonalPalette TonalPalette::fromColor(Color color) {
  Lch lch = toLch(color);
  return TonalPalette(lch.h, lch.c);
}

Color TonalPalette::tone(double tone) const {
  tone = std::clamp(tone, 0.0, 100.0);
  if (tone <= 0.0) return Color(0xff000000);
  if (tone >= 100.0) return Color(0xffffffff);
  // Largest chroma up to the wanted one that sRGB can show at this tone.
  double lo = 0.0, hi = chroma_;
  Rgb best = lchToLinearRgb(tone, 0.0, hue_);
  if (lchToLinearRgb(tone, hi, hue_).inGamut()) {
    best = lchToLinearRgb(tone, hi, hue_);
  } else {
    // Bisection: lo is the largest chroma found to fit, hi one that does not, and best belongs to
    // lo. Forty halvings narrow a span of 100 to about 1e-10.
    for (int i = 0; i < 40; ++i) {
      double mid = (lo + hi) / 2;
      Rgb rgb = lchToLinearRgb(tone, mid, hue_);
      if (rgb.inGamut()) {
        lo = mid;
        best = rgb;
      } else {
        hi = mid;
      }
    }
  }
  return Color::fromArgb(255, to8bit(best.r), to8bit(best.g), to8bit(best.b));
}

}  // namespace quorlen::ui
