#pragma once

#include <string>
#include <vector>

#include "platform/ui/theme/color.h"
#include "platform/ui/theme/color_scheme.h"

namespace quorlen::ui {

// A complete look: colour scheme and fonts, rendered as the CSS for the
// whole app in two parts: the palette, one @define-color per colour role
// (@primary, @on_surface, @slate_panel, GTK's @theme_fg_color ...), and the
// rules, which name those colours and so are the same for every scheme and
// seed. GTK looks the names up across all providers when it computes a
// style, so a change of colours replaces the palette alone.
// Style classes screens use:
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

  std::string paletteCss() const;
  // Depends on the fonts only.
  std::string rulesCss() const;
  // Both, for one provider of their own.
  std::string css() const;

  static std::vector<std::string> defaultFontFamilies();

 private:
  ColorScheme scheme_;
  std::vector<std::string> fontFamilies_;
};

}  // namespace quorlen::ui
