/*
 * Draws a glyph centred in an image widget, after the base class's drawing and in the style
 * context's colour for the current state.
 */
#include "platform/ui/widgets/glyph_image.h"

#include <cmath>

#include <gtkmm/stylecontext.h>

namespace quorlen::ui {

GlyphImage::GlyphImage(Glyph glyph, int size) : glyph_(glyph), size_(size) { set_size_request(size, size); }

bool GlyphImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Image::on_draw(cr);
  const Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  cr->save();
  // Rounds down to whole units so strokes stay sharp: 21 wide with a 16 glyph gives 2, not 2.5.
  cr->translate(std::floor((get_allocated_width() - size_) / 2.0), std::floor((get_allocated_height() - size_) / 2.0));
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  drawGlyph(cr, glyph_, size_);
  cr->restore();
  return true;
}

}  // namespace quorlen::ui
