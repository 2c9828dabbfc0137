#include "platform/ui/theme/theme_cross_fade.h"

#include <algorithm>

#include <gdkmm/window.h>
#include <gtk/gtk.h>

namespace quorlen::ui {

ThemeCrossFade::ThemeCrossFade(Cairo::RefPtr<Cairo::Surface> before, std::int64_t startUs,
                               std::chrono::microseconds duration)
    : before_(std::move(before)), startUs_(startUs), durationUs_(std::max<std::int64_t>(0, duration.count())) {}

Cairo::RefPtr<Cairo::Surface> ThemeCrossFade::capture(Gtk::Widget& widget) {
  const int width = std::max(1, widget.get_allocated_width());
  const int height = std::max(1, widget.get_allocated_height());
  Cairo::RefPtr<Cairo::Surface> surface;
  // On the window's own kind of surface the picture stays with the display
  // server: the fade is blended there, and no window-sized image is copied
  // over on each frame (for which cairo keeps a shared-memory pool of
  // megabytes for the rest of the run).
  if (auto window = widget.get_window()) {
    surface = window->create_similar_surface(Cairo::CONTENT_COLOR_ALPHA, width, height);
  } else {
    const int scale = std::max(1, widget.get_scale_factor());
    surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  }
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
