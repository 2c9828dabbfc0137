/*
 * Draws a ring of hues with a marker on it and turns pointer positions into angles. A press or
 * drag goes through pick() and hueAt() to the callback and leaves hue_ as it was; the marker moves
 * when the owner answers with setHue(). Drawing and picking measure angles the same way, so the
 * marker lands in the direction of the pointer.
 */
#include "app/console/color_wheel_picker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorlen::app {
namespace {

struct WheelStop {
  double r, g, b;
};

// Red, yellow, green, cyan, blue, magenta and red again, evenly spaced.
constexpr std::array<WheelStop, 7> kWheelStops = {{{0xF4 / 255.0, 0x43 / 255.0, 0x36 / 255.0},
                                                   {0xFF / 255.0, 0xEB / 255.0, 0x3B / 255.0},
                                                   {0x4C / 255.0, 0xAF / 255.0, 0x50 / 255.0},
                                                   {0x00 / 255.0, 0xBC / 255.0, 0xD4 / 255.0},
                                                   {0x21 / 255.0, 0x96 / 255.0, 0xF3 / 255.0},
                                                   {0xFF / 255.0, 0x00 / 255.0, 0xFF / 255.0},
                                                   {0xF4 / 255.0, 0x43 / 255.0, 0x36 / 255.0}}};

// Blends the two stops around an angle from 0 to 360. At 90.5 the position is about 1.51, so the
// colour lies halfway from stop 1 (yellow) to stop 2 (green).
WheelStop wheelColourAt(double degrees) {
  const double position = degrees / 60.0;
  // The cap keeps index + 1 inside the seven stops when the angle is exactly 360.
  const int index = std::min(5, static_cast<int>(position));
  const double t = position - index;
  const WheelStop& a = kWheelStops[index];
  const WheelStop& b = kWheelStops[index + 1];
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

ColorWheelPicker::ColorWheelPicker(std::function<void(double)> onHueChanged, double hue)
    : onHueChanged_(std::move(onHueChanged)), hue_(hue) {
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  get_accessible()->set_name("Roda de cores");
}

void ColorWheelPicker::setHue(double hue) {
  // An owner that sends the same hue back costs no redraw.
  if (hue == hue_) return;
  hue_ = hue;
  ++redrawRequests_;
  queue_draw();
}

double ColorWheelPicker::hueAt(double x, double y, int width, int height) {
  // Screen y grows downwards, which makes the angle clockwise: a point straight below the centre
  // gives 90, one straight above gives -90 and then 270.
  double angle = std::atan2(y - height / 2.0, x - width / 2.0) * 180.0 / M_PI;
  if (angle < 0) angle += 360;
  // A tiny negative angle plus 360 can round to 360 itself; 0 keeps the result below 360.
  return angle >= 360 ? 0 : angle;
}

void ColorWheelPicker::pick(double x, double y) {
  // An allocation of 1 or less means no layout yet, so the nominal size stands in.
  const int width = get_allocated_width() > 1 ? get_allocated_width() : kSize;
  const int height = get_allocated_height() > 1 ? get_allocated_height() : kSize;
  if (onHueChanged_) onHueChanged_(hueAt(x, y, width, height));
}

bool ColorWheelPicker::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  dragging_ = true;
  pick(event->x, event->y);
  return true;
}

bool ColorWheelPicker::on_motion_notify_event(GdkEventMotion* event) {
  // The implicit grab of the press keeps motion coming while the pointer is
  // outside the control.
  if (!dragging_) return false;
  pick(event->x, event->y);
  return true;
}

bool ColorWheelPicker::on_button_release_event(GdkEventButton* event) {
  if (event->button == 1) dragging_ = false;
  return false;
}

bool ColorWheelPicker::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double cx = width / 2;
  const double cy = height / 2;
  // The stroke of 14 reaches 7 to each side of this radius, so its outer edge meets the control's
  // width.
  const double radius = width / 2 - 7;
  // Cairo has no sweep gradient: one narrow arc per degree.
  cr->set_line_width(14);
  for (int degree = 0; degree < 360; ++degree) {
    const WheelStop colour = wheelColourAt(degree + 0.5);
    cr->set_source_rgb(colour.r, colour.g, colour.b);
    // Each arc runs 0.2 degrees into the next so that no seam shows between them.
    cr->arc(cx, cy, radius, degree * M_PI / 180.0, (degree + 1.2) * M_PI / 180.0);
    cr->stroke();
  }
  const double angle = hue_ * M_PI / 180.0;
  const double px = cx + radius * std::cos(angle);
  const double py = cy + radius * std::sin(angle);
  cr->arc(px, py, 8, 0, 2 * M_PI);
  cr->set_source_rgb(1, 1, 1);
  cr->fill();
  cr->set_line_width(2);
  cr->set_source_rgba(0, 0, 0, 0.6);
  // fill() cleared the path, so the outline needs the circle again.
  cr->arc(px, py, 8, 0, 2 * M_PI);
  cr->stroke();
  return true;
}

}  // namespace quorlen::app
