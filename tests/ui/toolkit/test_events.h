#pragma once

#include <gtkmm.h>

namespace quorlen::ui {

// Synthesised input through GTK's normal event path.
void pressKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));
// A left click at (x, y) of the widget's own GDK window, or of the input-only
// one over a widget without a window, once it is laid out.
void clickAt(Gtk::Widget& widget, double x, double y);
// A left-button drag from (x, y) of the widget's own GDK window by (dx, dy),
// in four motion steps, once the widget is laid out.
void dragAcross(Gtk::Widget& widget, double x, double y, double dx, double dy);
// Pumps until the widget's toplevel has painted one more frame. GTK lays out
// before it paints, so sizes and places read afterwards are those the frame
// showed; right after the loop goes idle, a new widget may still wait for that
// layout (its allocation is then 1×1 at -1, -1).
bool waitForPaintedFrame(Gtk::Widget& widget);

}  // namespace quorlen::ui
