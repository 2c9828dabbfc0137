#pragma once

#include <chrono>

#include <gtkmm/drawingarea.h>

namespace quorlen::app {

// The training progress line along the top of a player page: 4 pixels high,
// the theme's primary colour over white at 10 %. Position events come several
// times a second; the bar redraws only when its filled width changes by a
// whole pixel.
class PlayerProgressBar : public Gtk::DrawingArea {
 public:
  static constexpr int kHeight = 4;

  PlayerProgressBar();

  // position / duration, clamped to 0..1; 0 while the duration is unknown.
  void setProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
  double fraction() const { return fraction_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int filledWidth(int width) const;

  double fraction_ = 0;
  int drawnWidth_ = -1;
};

}  // namespace quorlen::app
