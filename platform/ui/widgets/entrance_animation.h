#pragma once

#include <chrono>

#include <gtkmm/widget.h>

namespace quorlen::ui {

// A widget's entrance: it fades in while sliding or zooming into place, after
// a delay, on the widget's frame clock. The movement is applied while drawing
// (no relayout per frame) and the widget ends exactly as laid out.
//
// Follows GTK's "gtk-enable-animations" setting, read when the entrance
// starts: with animations off (the desktop's reduced-motion choice, and
// every UI test) the widget is shown in its final state at once.
class EntranceAnimation {
 public:
  enum class Effect {
    Fade,
    // Comes up from below / down from above its place.
    SlideUp,
    SlideDown,
    // Comes in from the right of its place.
    SlideLeft,
    // Grows from the centre.
    ZoomIn,
    // Turns once around its centre without fading, so it can go with
    // another entrance of a parent (an icon that zooms in while it spins).
    Spin,
  };

  struct Motion {
    Effect effect = Effect::Fade;
    std::chrono::milliseconds duration{400};
    std::chrono::milliseconds delay{0};
    // How far a slide starts from the final place.
    double distance = 24;
  };

  // Plays the entrance once, starting with the widget's first frame on
  // screen. A second call on the same widget replaces the first. The
  // animation lives with the widget.
  static void play(Gtk::Widget& widget, Motion motion);
  // Whether an entrance is still running (or waiting for its first frame).
  static bool running(const Gtk::Widget& widget);
  static bool enabled();

 private:
  struct Run;
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static void finish(GtkWidget* widget);
};

}  // namespace quorlen::ui
