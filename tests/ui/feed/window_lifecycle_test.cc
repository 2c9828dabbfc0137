/*
 * Checks that WindowLifecycle reports Resumed while the window holding its widget is on screen and
 * Paused otherwise, by feeding GTK hand-made GDK events and recording each change it signals.
 */
#include "platform/ui/lifecycle/window_lifecycle.h"

#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"

namespace quorlen::ui {
namespace {

using State = AppLifecycle::State;

// Delivers a window-state change as the window manager would report it.
void sendWindowState(Gtk::Window& window, GdkWindowState state) {
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  // gdk_event_free() releases the event's window, so the event needs a reference of its own.
  // Without it the real window would lose one.
  event->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  // Both bits are marked as changed whatever the new state is, so a state of 0 reports the window
  // as neither iconified nor withdrawn.
  event->window_state.changed_mask = GdkWindowState(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN);
  event->window_state.new_window_state = state;
  // Dispatches the event at once, which is why the callers check the state without pumping.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST(WindowLifecycleTest, FollowsTheWindowNotTheFocus) {
  Gtk::Window window;
  Gtk::Label label("content");
  WindowLifecycle lifecycle(label);
  std::vector<State> seen;
  lifecycle.signalChanged().connect([&](State state) { seen.push_back(state); });
  EXPECT_EQ(lifecycle.state(), State::Paused) << "outside a window";

  window.add(label);
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] { return lifecycle.state() == State::Resumed; }));

  // Losing the keyboard focus leaves the window on screen.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  focus->focus_change.in = FALSE;
  // A newly made event carries no device, so the seat's keyboard is set by hand.
  gdk_event_set_device(focus, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(focus);
  gdk_event_free(focus);
  EXPECT_EQ(lifecycle.state(), State::Resumed);

  sendWindowState(window, GDK_WINDOW_STATE_ICONIFIED);
  EXPECT_EQ(lifecycle.state(), State::Paused);
  sendWindowState(window, GdkWindowState(0));
  EXPECT_EQ(lifecycle.state(), State::Resumed);
  sendWindowState(window, GDK_WINDOW_STATE_WITHDRAWN);
  EXPECT_EQ(lifecycle.state(), State::Paused);
  sendWindowState(window, GdkWindowState(0));

  window.hide();
  EXPECT_EQ(lifecycle.state(), State::Paused);
  window.show();
  ASSERT_TRUE(test::pumpUntil([&] { return lifecycle.state() == State::Resumed; }));
  // The Paused state before the window existed was no change and is not listed, and neither is the
  // focus loss. The seven entries are shown, iconified, restored, withdrawn, restored, hidden and
  // shown again.
  const std::vector<State> expected = {State::Resumed, State::Paused, State::Resumed, State::Paused,
                                       State::Resumed, State::Paused, State::Resumed};
  EXPECT_EQ(seen, expected);
  window.remove();
  EXPECT_EQ(lifecycle.state(), State::Paused);
}

}  // namespace
}  // namespace quorlen::ui
