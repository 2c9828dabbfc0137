#pragma once

#include "platform/ui/theme/color.h"

namespace quorlen::ui {

// Colours of one hue and chroma at any tone, where tone is CIE L* (0 black,
// 100 white). Chroma is reduced where sRGB cannot show it at that tone.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  static TonalPalette fromColor(Color color);

  Color tone(double tone) const;
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

  // CIE LCh(ab) of a colour: {lightness, chroma, hue in degrees}.
  struct Lch {
    double l, c, h;
  };
  static Lch toLch(Color color);

 private:
  double hue_;
  double chroma_;
};

}  // namespace quorlen::ui
