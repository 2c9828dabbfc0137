/*
 * Feeds hand-built keyboard and pointer events to GTK's main dispatcher and waits for frames to be
 * painted. Each event takes its own reference on the target window, which gdk_event_free releases,
 * and carries a device of the default seat. Dispatch is synchronous, so handlers have run before
 * the next event is sent. The pointer helpers first pump the loop until the widget's allocation
 * covers the starting point.
 */
#include "tests/ui/toolkit/test_events.h"

#include "tests/support/test_support.h"

namespace quorlen::ui {

void pressKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers) {
  GdkDisplay* display = gdk_display_get_default();
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // A keyval that the keymap has no key for leaves the hardware keycode at 0. With several keys,
    // the first one is used.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void clickAt(Gtk::Widget& widget, double x, double y) {
  // GTK drops pointer events outside a window's area: wait for the layout.
  test::pumpUntil([&] { return widget.get_allocated_width() > x && widget.get_allocated_height() > y; });
  GdkDisplay* display = gdk_display_get_default();
  // The press may close what was clicked; the release still goes to its window.
  GdkWindow* target = widget.get_window()->gobj();
  if (!widget.get_has_window()) {
    // Without a window of its own, a widget takes clicks in an input-only
    // one over its area, as the pointer would find it.
    for (GList* child = gdk_window_peek_children(target); child; child = child->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
      // GTK stores the owning widget as a GdkWindow's user data. If no child window belongs to
      // this widget, the target stays the window it draws on.
      if (owner == widget.gobj()) {
        target = GDK_WINDOW(child->data);
        break;
      }
    }
  }
  // A handler for the press may destroy the widget, so this reference keeps the window alive for
  // the release.
  g_object_ref(target);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_object_unref(target);
}

void dragAcross(Gtk::Widget& widget, double x, double y, double dx, double dy) {
  test::pumpUntil([&] { return widget.get_allocated_width() > x && widget.get_allocated_height() > y; });
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* target = widget.get_window()->gobj();
  g_object_ref(target);
  // Static, so times keep growing from one drag to the next. One drag uses six: a press, four
  // moves and a release.
  static guint32 time = 0;
  auto send = [&](GdkEventType type, double atX, double atY) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(target));
      event->motion.send_event = TRUE;
      event->motion.time = ++time;
      event->motion.x = atX;
      event->motion.y = atY;
      event->motion.state = GDK_BUTTON1_MASK;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(target));
      event->button.send_event = TRUE;
      event->button.time = ++time;
      event->button.x = atX;
      event->button.y = atY;
      event->button.button = 1;
      // The state describes the buttons as they were before the event: none at the press, the left
      // one at the release.
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  send(GDK_BUTTON_PRESS, x, y);
  // With x = 10 and dx = 40 the moves land on 20, 30, 40 and 50, so the last one is already at the
  // release point.
  for (int step = 1; step <= 4; ++step) send(GDK_MOTION_NOTIFY, x + dx * step / 4, y + dy * step / 4);
  send(GDK_BUTTON_RELEASE, x + dx, y + dy);
  g_object_unref(target);
}

bool waitForPaintedFrame(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  // A widget that is not realized has no frame clock, so this fails at once and does not wait for
  // a frame.
  if (!clock) return false;
  int painted = 0;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(static_cast<void (*)(int*)>([](int* count) { ++*count; })), &painted);
  // Asks for a frame, as an idle clock might otherwise not paint one.
  widget.queue_draw();
  const bool done = test::pumpUntil([&] { return painted > 0; });
  // The handler writes to a local variable, so it must be gone before this function returns, also
  // after a timeout.
  g_signal_handler_disconnect(clock, handler);
  return done;
}

}  // namespace quorlen::ui
