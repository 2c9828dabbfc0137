#pragma once

#include <chrono>
#include <cstdint>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/widget.h>

namespace quorlen::ui {

// The look from before a theme change, laid over the new look and fading
// out linearly from `start` to start + duration. Blending two looks pixel
// by pixel moves every colour from its old value to its new one, as
// animating the colours would, but GTK restyles the widgets only once.
// Times are frame-clock microseconds.
class ThemeCrossFade {
 public:
  ThemeCrossFade(Cairo::RefPtr<Cairo::Surface> before, std::int64_t startUs, std::chrono::microseconds duration);

  // What `widget` shows now, at the screen's scale. Only while GTK draws:
  // the widget's allocation must be up to date.
  static Cairo::RefPtr<Cairo::Surface> capture(Gtk::Widget& widget);

  // 1 at the start (or before), 0 at the end (or after).
  double opacityAt(std::int64_t timeUs) const;
  bool finishedAt(std::int64_t timeUs) const { return opacityAt(timeUs) <= 0; }
  // Paints the old look over what `cr` holds, at its opacity for this time.
  void paintOver(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t timeUs) const;

 private:
  Cairo::RefPtr<Cairo::Surface> before_;
  std::int64_t startUs_;
  std::int64_t durationUs_;
};

}  // namespace quorlen::ui
