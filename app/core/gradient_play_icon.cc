/*
 * Draws a right-pointing triangle scaled to the requested size and centred in whatever area the
 * widget is given.
 */
#include "app/core/gradient_play_icon.h"

namespace quorlen::app {

GradientPlayIcon::GradientPlayIcon(int size) : size_(size) { set_size_request(size, size); }

bool GradientPlayIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // At size 48, s is 2 and the tip lands at (38, 24).
  const double s = size_ / 24.0;  // the triangle is drawn on a 24-unit grid
  const double x0 = (get_allocated_width() - size_) / 2.0;
  const double y0 = (get_allocated_height() - size_) / 2.0;
  // Moves the origin before the path and gradient are set, so both use icon coordinates.
  cr->translate(x0, y0);
  cr->move_to(8 * s, 5 * s);
  cr->line_to(8 * s, 19 * s);
  cr->line_to(19 * s, 12 * s);
  cr->close_path();
  auto gradient = Cairo::LinearGradient::create(0, 0, size_, size_);
  gradient->add_color_stop_rgb(0, 0x60 / 255.0, 0xA5 / 255.0, 0xFA / 255.0);
  gradient->add_color_stop_rgb(1, 0xA8 / 255.0, 0x55 / 255.0, 0xF7 / 255.0);
  cr->set_source(gradient);
  cr->fill();
  return true;
}

}  // namespace quorlen::app
