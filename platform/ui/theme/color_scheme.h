#pragma once

#include "platform/ui/theme/color.h"

namespace quorlen::ui {

enum class Brightness { Light, Dark };

// The colour roles every style rule is written against.
struct ColorScheme {
  Brightness brightness = Brightness::Light;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Color error, onError, errorContainer, onErrorContainer;
  // The page background behind every screen.
  Color background, onBackground;
  Color surface, onSurface, surfaceVariant, onSurfaceVariant;
  Color outline, outlineVariant;
  Color inverseSurface, onInverseSurface, inversePrimary;
  Color scrim, shadow;
};

}  // namespace quorlen::ui
