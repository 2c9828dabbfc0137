/*
 * setProgress() stores a fraction and asks for a redraw when the pixel width it yields differs
 * from drawnWidth_, which on_draw() records as it paints.
 */
#include "app/feed/player_progress_bar.h"

#include <algorithm>
#include <cmath>

namespace quorlen::app {

PlayerProgressBar::PlayerProgressBar() {
  set_size_request(-1, kHeight);
  set_valign(Gtk::ALIGN_START);
  set_hexpand(true);
  // The drawing colour comes from the theme's primary text colour.
  get_style_context()->add_class("primary-text");
  get_accessible()->set_name("Progresso do vídeo");
}

void PlayerProgressBar::setProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  double fraction = 0;
  if (duration.count() > 0) fraction = std::clamp(double(position.count()) / double(duration.count()), 0.0, 1.0);
  fraction_ = fraction;
  // For a 60 s video on a bar 300 pixels wide, 15000 ms gives 75 and 15050 ms gives 75.25, rounded
  // to 75, so nothing is queued; 15200 ms gives 76 and redraws.
  if (get_is_drawable() && filledWidth(get_allocated_width()) != drawnWidth_) queue_draw();
}

int PlayerProgressBar::filledWidth(int width) const { return int(std::lround(fraction_ * width)); }

void PlayerProgressBar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  // No filled width equals -1, so after a resize the next setProgress() queues a redraw even at an
  // unchanged fraction.
  drawnWidth_ = -1;
}

bool PlayerProgressBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  drawnWidth_ = filledWidth(width);
  cr->set_source_rgba(1, 1, 1, 0.1);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  const Gdk::RGBA primary = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(primary.get_red(), primary.get_green(), primary.get_blue(), primary.get_alpha());
  cr->rectangle(0, 0, drawnWidth_, height);
  cr->fill();
  return true;
}

}  // namespace quorlen::app
