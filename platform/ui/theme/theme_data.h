#pragma once

#include <string>
#include <vector>

#include "platform/ui/theme/color.h"
#include "platform/ui/theme/color_scheme.h"

namespace quorlen::ui {

// A complete look: colour scheme and fonts, rendered as the CSS for the
// whole app. Style classes screens use:
//   pages and containers: page, card, divider
//   buttons: filled (primary), tonal, outlined, text, danger
//   text: display-large … label-small (type scale), muted, primary-text,
//         error-text, on-primary
//   entries: error (invalid input)
//   overlays (set by the toolkit): scrim, dialog, bottom-sheet, snackbar
class ThemeData {
 public:
  // Used when a tenant's colour cannot be read.
  static constexpr Color kDefaultSeed{0xFF6750A4};

  explicit ThemeData(ColorScheme scheme);
  static ThemeData light(Color seed);
  static ThemeData dark(Color seed);

  const ColorScheme& scheme() const { return scheme_; }
  Brightness brightness() const { return scheme_.brightness; }
  const std::vector<std::string>& fontFamilies() const { return fontFamilies_; }
  void setFontFamilies(std::vector<std::string> families) { fontFamilies_ = std::move(families); }

  // The default snack-bar background.
  Color snackBarBackground() const { return scheme_.inverseSurface; }

  std::string css() const;

  static std::vector<std::string> defaultFontFamilies();

 private:
  ColorScheme scheme_;
  std::vector<std::string> fontFamilies_;
};

}  // namespace quorlen::ui
