#include "platform/ui/widgets/entry_glyph.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace quorlen::ui {

EntryGlyph::EntryGlyph(Gtk::Entry& entry, Gtk::EntryIconPosition position, Glyph glyph)
    : entry_(entry), position_(position), glyph_(glyph) {
  entry_.signal_style_updated().connect(sigc::mem_fun(*this, &EntryGlyph::paint));
  entry_.property_scale_factor().signal_changed().connect(sigc::mem_fun(*this, &EntryGlyph::paint));
  paint();
}

// The colour of the entry's icon node (image.left or image.right), as GTK
// would give a symbolic icon there.
Gdk::RGBA EntryGlyph::iconColor() const {
  GtkStyleContext* entryContext = gtk_widget_get_style_context(GTK_WIDGET(entry_.gobj()));
  GtkWidgetPath* path = gtk_widget_path_copy(gtk_style_context_get_path(entryContext));
  const int node = gtk_widget_path_append_type(path, G_TYPE_NONE);
  gtk_widget_path_iter_set_object_name(path, node, "image");
  const bool primary = position_ == Gtk::ENTRY_ICON_PRIMARY;
  const bool rtl = entry_.get_direction() == Gtk::TEXT_DIR_RTL;
  gtk_widget_path_iter_add_class(path, node, primary != rtl ? "left" : "right");
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  gtk_style_context_set_parent(context, entryContext);
  const GtkStateFlags state = gtk_style_context_get_state(entryContext);
  gtk_style_context_set_state(context, state);
  GdkRGBA color;
  gtk_style_context_get_color(context, state, &color);
  // A parent takes the context's node into its own tree and keeps it there
  // after the context is gone, unless it is taken out first.
  gtk_style_context_set_parent(context, nullptr);
  g_object_unref(context);
  gtk_widget_path_unref(path);
  return Gdk::RGBA(&color, true);
}

void EntryGlyph::paint() {
  const Gdk::RGBA color = iconColor();
  const int scale = std::max(1, entry_.get_scale_factor());
  if (scale == paintedScale_ && color == paintedColor_) return;
  paintedColor_ = color;
  paintedScale_ = scale;
  const int pixels = kSize * scale;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, pixels, pixels);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  drawGlyph(cr, glyph_, pixels);
  surface->flush();
  // A picture given as an icon is shown as it is, without the icon theme.
  GdkPixbuf* picture = gdk_pixbuf_get_from_surface(surface->cobj(), 0, 0, pixels, pixels);
  gtk_entry_set_icon_from_gicon(entry_.gobj(), static_cast<GtkEntryIconPosition>(position_), G_ICON(picture));
  g_object_unref(picture);
}

}  // namespace quorlen::ui
