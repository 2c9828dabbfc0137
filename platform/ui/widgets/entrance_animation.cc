/*
 * Plays a one-off entrance on a GTK widget by changing its opacity and its drawing coordinates,
 * never its layout. play attaches a Run to the widget as object data and connects a tick callback
 * and a draw handler, which both look the Run up by kRunKey. Each tick turns the frame clock's
 * time into progress, sets the opacity and queues a redraw; onDraw then moves, scales or turns the
 * context by that progress. finish undoes all of it, whether the time is up or a new play replaces
 * the run.
 */
#include "platform/ui/widgets/entrance_animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtkmm/settings.h>

namespace quorlen::ui {

namespace {

constexpr const char* kRunKey = "quorlen-entrance-animation";

double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

bool entranceFades(EntranceAnimation::Effect effect) { return effect != EntranceAnimation::Effect::Spin; }

}  // namespace

struct EntranceAnimation::Run {
  Motion motion;
  // Frame clock time in microseconds at which the movement begins; -1 until the first tick sets
  // it.
  gint64 startUs = -1;
  double progress = 0;
  guint tick = 0;
  gulong draw = 0;
};

bool EntranceAnimation::enabled() {
  auto settings = Gtk::Settings::get_default();
  // Without a settings object, animations count as enabled.
  return !settings || settings->property_gtk_enable_animations().get_value();
}

void EntranceAnimation::play(Gtk::Widget& widget, Motion motion) {
  GtkWidget* w = widget.gobj();
  // Comes before the checks below, so an earlier entrance is ended at full opacity even when no
  // new one starts.
  finish(w);
  if (!enabled() || motion.duration.count() <= 0) return;
  auto* run = new Run{motion};
  // Hidden until the first frame decides the start.
  if (entranceFades(motion.effect)) widget.set_opacity(0);
  run->draw = g_signal_connect(w, "draw", G_CALLBACK(&EntranceAnimation::onDraw), nullptr);
  run->tick = gtk_widget_add_tick_callback(w, &EntranceAnimation::onTick, nullptr, nullptr);
  // The widget owns the Run from here: it is deleted when the key is cleared or the widget is
  // finalized.
  g_object_set_data_full(G_OBJECT(w), kRunKey, run, [](gpointer data) { delete static_cast<Run*>(data); });
}

bool EntranceAnimation::running(const Gtk::Widget& widget) {
  return g_object_get_data(G_OBJECT(widget.gobj()), kRunKey) != nullptr;
}

std::optional<EntranceAnimation::Motion> EntranceAnimation::motion(const Gtk::Widget& widget) {
  auto* run = static_cast<Run*>(g_object_get_data(G_OBJECT(widget.gobj()), kRunKey));
  if (!run) return std::nullopt;
  return run->motion;
}

double EntranceAnimation::progressAt(Curve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (curve == Curve::EaseOut) return easeOutCubic(t);
  // The ends are returned as they are because the formula misses at 1, where it gives about 1.001.
  if (t == 0 || t == 1) return t;
  // Damped sine with a period of 0.4 of the duration.
  constexpr double kPeriod = 0.4;
  // Swings around 1 while the power of two shrinks the swing: t = 0.1 gives 1, and t = 0.2 gives 1
  // + 0.25 = 1.25.
  return std::pow(2, -10 * t) * std::sin((t - kPeriod / 4) * 2 * std::numbers::pi / kPeriod) + 1;
}

void EntranceAnimation::finish(GtkWidget* widget) {
  auto* run = static_cast<Run*>(g_object_get_data(G_OBJECT(widget), kRunKey));
  if (!run) return;
  if (run->tick) gtk_widget_remove_tick_callback(widget, run->tick);
  if (run->draw) g_signal_handler_disconnect(widget, run->draw);
  gtk_widget_set_opacity(widget, 1);
  gtk_widget_queue_draw(widget);
  // Deletes the Run, so this comes last, after the handler ids in it have been used.
  g_object_set_data(G_OBJECT(widget), kRunKey, nullptr);
}

gboolean EntranceAnimation::onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  auto* run = static_cast<Run*>(g_object_get_data(G_OBJECT(widget), kRunKey));
  if (!run) return G_SOURCE_REMOVE;
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // With a delay of -100 ms and a duration of 400 ms, the first tick already has 100 ms elapsed, a
  // quarter of the way. The floor of 0 keeps a start time from looking like the unset -1.
  if (run->startUs < 0) run->startUs = std::max<gint64>(0, now + std::chrono::microseconds(run->motion.delay).count());
  const double elapsed = double(now - run->startUs);
  const double total = double(std::chrono::microseconds(run->motion.duration).count());
  if (elapsed >= total) {
    // Removing the callback from inside it is allowed; G_SOURCE_REMOVE then
    // has nothing left to remove.
    run->tick = 0;
    // With tick at 0, finish leaves the callback to the return value below. It also frees run,
    // which must not be read afterwards.
    finish(widget);
    return G_SOURCE_REMOVE;
  }
  // During a delay elapsed is negative, and progressAt clamps it to 0, so the widget waits at its
  // starting position.
  run->progress = progressAt(run->motion.curve, elapsed / total);
  // An elastic movement passes its place; the fade does not.
  if (entranceFades(run->motion.effect))
    gtk_widget_set_opacity(widget, elapsed < 0 ? 0 : std::clamp(run->progress, 0.0, 1.0));
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

gboolean EntranceAnimation::onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  // Runs before the widget's own drawing, which then happens in the moved
  // coordinates (GTK restores the context after the whole emission).
  auto* run = static_cast<Run*>(g_object_get_data(G_OBJECT(widget), kRunKey));
  if (!run) return FALSE;
  // The share of the way still to go. It turns negative when an elastic curve overshoots: progress
  // 1.25 with a distance of 24 puts a SlideUp 6 units above its place.
  const double left = 1 - run->progress;
  switch (run->motion.effect) {
    case Effect::Fade:
      break;
    case Effect::SlideUp:
      cairo_translate(cr, 0, run->motion.distance * left);
      break;
    case Effect::SlideDown:
      cairo_translate(cr, 0, -run->motion.distance * left);
      break;
    case Effect::SlideLeft:
      cairo_translate(cr, run->motion.distance * left, 0);
      break;
    case Effect::ZoomIn: {
      const double cx = gtk_widget_get_allocated_width(widget) / 2.0;
      const double cy = gtk_widget_get_allocated_height(widget) / 2.0;
      // A scale of 0 has no inverse matrix and would put the cairo context into an error state;
      // elastic progress can also come near 0.
      const double scale = std::max(0.01, run->progress);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, scale, scale);
      cairo_translate(cr, -cx, -cy);
      break;
    }
    case Effect::Spin: {
      const double cx = gtk_widget_get_allocated_width(widget) / 2.0;
      const double cy = gtk_widget_get_allocated_height(widget) / 2.0;
      cairo_translate(cr, cx, cy);
      cairo_rotate(cr, 2 * std::numbers::pi * run->progress);
      cairo_translate(cr, -cx, -cy);
      break;
    }
  }
  // FALSE lets the emission go on to the widget's own drawing.
  return FALSE;
}

}  // namespace quorlen::ui
