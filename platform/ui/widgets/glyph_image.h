#pragma once

#include <gtkmm/image.h>

#include "platform/ui/widgets/glyph.h"

namespace quorlen::ui {

// An image showing one of the program's own glyphs, `size` pixels square,
// in the colour CSS gives the image (as a symbolic icon would be), so the
// theme's rules for images and their states apply to it.
class GlyphImage : public Gtk::Image {
 public:
  GlyphImage(Glyph glyph, int size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glyph glyph_;
  int size_;
};

}  // namespace quorlen::ui
