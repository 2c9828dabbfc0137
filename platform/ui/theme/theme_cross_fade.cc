#include "platform/ui/theme/theme_cross_fade.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace quorlen::ui {

ThemeCrossFade::ThemeCrossFade(Cairo::RefPtr<Cairo::ImageSurface> before, std::int64_t startUs,
                               std::chrono::microseconds duration)
    : before_(std::move(before)), startUs_(startUs), durationUs_(std::max<std::int64_t>(0, duration.count())) {}

Cairo::RefPtr<Cairo::ImageSurface> ThemeCrossFade::capture(Gtk::Widget& widget) {
  const int scale = std::max(1, widget.get_scale_factor());
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, widget.get_allocated_width() * scale),
                                             std::max(1, widget.get_allocated_height() * scale));
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr->cobj());
  surface->flush();
  return surface;
}

double ThemeCrossFade::opacityAt(std::int64_t timeUs) const {
  if (timeUs >= startUs_ + durationUs_) return 0;
  if (timeUs <= startUs_) return 1;
  return 1 - double(timeUs - startUs_) / double(durationUs_);
}

void ThemeCrossFade::paintOver(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t timeUs) const {
  const double opacity = opacityAt(timeUs);
  if (opacity <= 0 || !before_) return;
  cr->save();
  cr->set_source(before_, 0, 0);
  cr->paint_with_alpha(opacity);
  cr->restore();
}

}  // namespace quorlen::ui
