/*
 * Paints a rounded tint with a thin light edge, then the child, clipped to the same outline.
 */
#include "app/core/controls/glass_panel.h"

#include <algorithm>

#include "app/core/controls/rounded_rectangle.h"

namespace quorlen::app {

GlassPanel::GlassPanel(double opacity, double borderRadius, ui::Color color)
    : opacity_(std::clamp(opacity, 0.0, 1.0)), radius_(std::max(0.0, borderRadius)), color_(color) {
  set_app_paintable(true);
}

bool GlassPanel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // A corner can take at most half the shorter side: radius 15 on a 100×20 panel becomes 10.
  const double r = std::min(radius_, std::min(w, h) / 2);
  cr->save();
  roundedRectanglePath(cr, w, h, r);
  cr->set_source_rgba(color_.red() / 255.0, color_.green() / 255.0, color_.blue() / 255.0,
                      color_.alpha() / 255.0 * opacity_);
  cr->fill_preserve();
  cr->set_source_rgba(1, 1, 1, 0.1);
  cr->set_line_width(1);
  cr->stroke();
  cr->restore();

  // The first restore dropped the path's colours and line width; the outline is built again here
  // as a clip, so a square child cannot cover the round corners.
  cr->save();
  roundedRectanglePath(cr, w, h, r);
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

}  // namespace quorlen::app
