/*
 * Derives six tonal palettes, five from the seed's hue and one fixed for errors, then fills the
 * roles with tones chosen by brightness. Page background, surface and on-surface bypass the
 * palettes and come from fields preset in the constructor. The setters overwrite those fields, so
 * they must be called before build().
 */
#include "platform/ui/theme/color_scheme_builder.h"

#include <algorithm>

#include "platform/ui/theme/tonal_palette.h"

namespace quorlen::ui {

ColorSchemeBuilder::ColorSchemeBuilder(Color seed, Brightness brightness)
    : seed_(seed),
      brightness_(brightness),
      pageBackground_(brightness == Brightness::Light ? kLightPageBackground : kDarkPageBackground),
      surface_(brightness == Brightness::Light ? kLightSurface : kDarkSurface),
      onSurface_(brightness == Brightness::Light ? kLightOnSurface : kDarkOnSurface) {}

ColorSchemeBuilder& ColorSchemeBuilder::pageBackground(Color color) {
  pageBackground_ = color;
  return *this;
}

ColorSchemeBuilder& ColorSchemeBuilder::surface(Color color) {
  surface_ = color;
  return *this;
}

ColorSchemeBuilder& ColorSchemeBuilder::onSurface(Color color) {
  onSurface_ = color;
  return *this;
}

ColorScheme ColorSchemeBuilder::build() const {
  // Alpha is dropped, so a translucent seed gives the same scheme as its opaque form.
  const auto seed = TonalPalette::toLch(seed_.withAlpha(255));
  // The chroma has a floor: a seed at 20 is raised to 48, while one at 60 keeps its own.
  const TonalPalette p(seed.h, std::max(seed.c, 48.0));
  const TonalPalette s(seed.h, 16.0);
  // Subtracting 300 is the 60 degree turn with the wrap included: hue 330 becomes 30 rather than
  // 390.
  const TonalPalette t(seed.h + 60.0 >= 360.0 ? seed.h - 300.0 : seed.h + 60.0, 24.0);
  const TonalPalette n(seed.h, 4.0);
  const TonalPalette nv(seed.h, 8.0);
  const TonalPalette e(25.0, 84.0);

  const bool light = brightness_ == Brightness::Light;
  // Takes the light tone first, then the dark one: primary is tone 40 under a tone 100 "on" colour
  // in light, and 80 under 20 in dark.
  auto pick = [light](const TonalPalette& palette, double lightTone, double darkTone) {
    return palette.tone(light ? lightTone : darkTone);
  };

  ColorScheme c;
  c.brightness = brightness_;
  c.primary = pick(p, 40, 80);
  c.onPrimary = pick(p, 100, 20);
  c.primaryContainer = pick(p, 90, 30);
  c.onPrimaryContainer = pick(p, 10, 90);
  c.secondary = pick(s, 40, 80);
  c.onSecondary = pick(s, 100, 20);
  c.secondaryContainer = pick(s, 90, 30);
  c.onSecondaryContainer = pick(s, 10, 90);
  c.tertiary = pick(t, 40, 80);
  c.onTertiary = pick(t, 100, 20);
  c.tertiaryContainer = pick(t, 90, 30);
  c.onTertiaryContainer = pick(t, 10, 90);
  c.error = pick(e, 40, 80);
  c.onError = pick(e, 100, 20);
  c.errorContainer = pick(e, 90, 30);
  c.onErrorContainer = pick(e, 10, 90);
  c.background = pageBackground_;
  // Shares the on-surface value, so overriding onSurface() also changes text on the page
  // background.
  c.onBackground = onSurface_;
  c.surface = surface_;
  c.onSurface = onSurface_;
  c.surfaceVariant = pick(nv, 90, 30);
  c.onSurfaceVariant = pick(nv, 30, 80);
  c.outline = pick(nv, 50, 60);
  c.outlineVariant = pick(nv, 80, 30);
  c.inverseSurface = pick(n, 20, 90);
  c.onInverseSurface = pick(n, 95, 20);
  // Uses primary's two tones swapped, because the inverse surface is dark in a light scheme and
  // light in a dark one.
  c.inversePrimary = pick(p, 80, 40);
  c.scrim = Color(0xFF000000);
  c.shadow = Color(0xFF000000);
  return c;
}

}  // namespace quorlen::ui
