#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace quorlen::test {

// What `widget` draws at its allocated size, in an image of its own.
inline Cairo::RefPtr<Cairo::ImageSurface> widgetImage(Gtk::Widget& widget) {
  auto surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(), widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr->cobj());
  surface->flush();
  return surface;
}

}  // namespace quorlen::test
