#pragma once

#include <functional>

#include <gtkmm/drawingarea.h>

namespace quorlen::app {

// A ring of hues, 120×120, with a marker at the current hue. A press or a
// drag anywhere (the centre, inside the ring, beyond the control while the
// button is held) gives the angle around the centre, clockwise from the
// right, to the owner, who keeps the hue and sets it back.
class ColorWheelPicker : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 120;

  explicit ColorWheelPicker(std::function<void(double)> onHueChanged, double hue = 0);

  // Redraws only when the hue differs from the one drawn.
  void setHue(double hue);
  double hue() const { return hue_; }
  // Times a redraw was asked for.
  int redrawRequests() const { return redrawRequests_; }

  // The hue of a point in the control's own coordinates.
  static double hueAt(double x, double y, int width = kSize, int height = kSize);
  // Takes a pointer position in the control's coordinates, as a press or drag does.
  void pick(double x, double y);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  std::function<void(double)> onHueChanged_;
  double hue_;
  bool dragging_ = false;
  int redrawRequests_ = 0;
};

}  // namespace quorlen::app
