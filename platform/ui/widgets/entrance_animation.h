#pragma once

#include <chrono>
#include <optional>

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

  enum class Curve {
    EaseOut,
    // Overshoots its place and settles back in a few damped swings.
    Elastic,
  };

  struct Motion {
    Effect effect = Effect::Fade;
    std::chrono::milliseconds duration{400};
    // Negative: the entrance starts that far along (it goes on from where a
    // widget built anew left it).
    std::chrono::milliseconds delay{0};
    // How far a slide starts from the final place.
    double distance = 24;
    Curve curve = Curve::EaseOut;
  };

  // Plays the entrance once, starting with the widget's first frame on
  // screen. A second call on the same widget replaces the first. The
  // animation lives with the widget.
  static void play(Gtk::Widget& widget, Motion motion);
  // Whether an entrance is still running (or waiting for its first frame).
  static bool running(const Gtk::Widget& widget);
  // The running entrance's motion; none when it is not running.
  static std::optional<Motion> motion(const Gtk::Widget& widget);
  // How far along the movement is at `t` (0 to 1) of its duration.
  static double progressAt(Curve curve, double t);
  static bool enabled();

 private:
  struct Run;
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
  static void finish(GtkWidget* widget);
};

}  // namespace quorlen::ui
