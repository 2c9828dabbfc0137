#pragma once

#include "platform/ui/theme/color.h"
#include "platform/ui/theme/color_scheme.h"

namespace quorlen::ui {

// A tonal colour scheme from one seed colour: primary keeps the seed's hue
// (with enough chroma to read as that colour), secondary and the neutrals
// are muted versions of it, tertiary is rotated 60 degrees, error is a
// fixed red. Roles pick tones so that each "on" colour contrasts with its
// base. The page background, surface and on-surface default to the
// product's fixed values and can be overridden.
class ColorSchemeBuilder {
 public:
  ColorSchemeBuilder(Color seed, Brightness brightness);

  ColorSchemeBuilder& pageBackground(Color color);
  ColorSchemeBuilder& surface(Color color);
  ColorSchemeBuilder& onSurface(Color color);

  ColorScheme build() const;

  static constexpr Color kLightPageBackground{0xFFF4F6FA};
  static constexpr Color kLightSurface{0xFFFFFFFF};
  static constexpr Color kLightOnSurface{0xFF1E293B};
  static constexpr Color kDarkPageBackground{0xFF000000};
  static constexpr Color kDarkSurface{0xFF121212};
  static constexpr Color kDarkOnSurface{0xFFFFFFFF};

 private:
  Color seed_;
  Brightness brightness_;
  Color pageBackground_;
  Color surface_;
  Color onSurface_;
};

}  // namespace quorlen::ui
