/*
 * Gives a control a frosted background: what lies behind it in an enclosing Gtk::Overlay is drawn
 * offscreen, blurred and painted under a tint and the child. on_draw gathers those layers, watches
 * them for repaints and refreshes the blur. When a layer repaints nearby, onLayerDrawn books one
 * check for the end of the frame, and onAfterPaint queues a redraw only if the backdrop's pixels
 * changed. rendering_ keeps the control's own offscreen drawing from counting as a repaint. With a
 * GL area behind it, or no backdrop, the control paints just the tint.
 */
#include "app/core/controls/web_safe_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/overlay.h>

#include "app/core/controls/box_blur.h"
#include "app/core/controls/rounded_rectangle.h"

namespace quorlen::app {
namespace {

// Strict comparisons: rectangles that merely touch, such as 0 to 10 and 10 to 20, do not
// intersect.
bool intersects(const Gdk::Rectangle& a, double x1, double y1, double x2, double y2) {
  return a.get_x() < x2 && x1 < a.get_x() + a.get_width() && a.get_y() < y2 && y1 < a.get_y() + a.get_height();
}

struct GlSearch {
  Gtk::Widget* target;
  bool found = false;
};

// Walks the mapped widgets of a layer until one GL area overlaps the target. The area's origin is
// translated into the target's coordinates, so the target itself sits at 0, 0.
void findGlArea(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<GlSearch*>(data);
  if (search->found || !gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_GL_AREA(widget)) {
    int x = 0, y = 0;
    if (gtk_widget_translate_coordinates(widget, GTK_WIDGET(search->target->gobj()), 0, 0, &x, &y)) {
      Gdk::Rectangle target(0, 0, search->target->get_allocated_width(), search->target->get_allocated_height());
      search->found = intersects(target, x, y, x + gtk_widget_get_allocated_width(widget),
                                 y + gtk_widget_get_allocated_height(widget));
    }
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), findGlArea, data);
}

}  // namespace

WebSafeBlur::WebSafeBlur(double sigma, double borderRadius)
    : sigma_(std::max(0.0, sigma)), radius_(borderRadius), boxRadius_(boxBlurRadiusFor(sigma_)) {
  set_has_window(false);
  set_app_paintable(true);
  get_style_context()->add_class("web-safe-blur");
}

// The frame clock and the layers hold callbacks with this pointer and may outlive the control.
WebSafeBlur::~WebSafeBlur() {
  cancelAfterPaint();
  unwatchLayers();
}

// Sigma 10 gives 0.06 + 0.06 = 0.12; from about 23.3 upwards the tint stays at 0.2.
double WebSafeBlur::tintAlpha() const { return std::clamp(0.06 + sigma_ * 0.006, 0.06, 0.2); }

// On success, branch is the overlay's direct child that holds this control, which tells
// backdropLayers where to stop.
Gtk::Widget* WebSafeBlur::findOverlay(Gtk::Widget*& branch) {
  branch = this;
  for (Gtk::Widget* parent = get_parent(); parent; branch = parent, parent = parent->get_parent()) {
    auto* overlay = dynamic_cast<Gtk::Overlay*>(parent);
    // Inside the main child the control is part of what is behind others.
    if (overlay && branch != overlay->get_child()) return overlay;
  }
  return nullptr;
}

std::vector<Gtk::Widget*> WebSafeBlur::backdropLayers() {
  Gtk::Widget* branch = nullptr;
  auto* overlay = static_cast<Gtk::Overlay*>(findOverlay(branch));
  if (!overlay) return {};
  std::vector<Gtk::Widget*> layers;
  Gtk::Widget* main = overlay->get_child();
  if (main && main->get_visible()) layers.push_back(main);
  // Overlay children are painted in this order, each over the ones before.
  for (Gtk::Widget* child : overlay->get_children()) {
    if (child == branch) break;
    if (child != main && child->get_visible()) layers.push_back(child);
  }
  return layers;
}

// The area is in this control's coordinates: its allocation widened on each side by the blur's
// reach, then cut to the overlay. With box radius 4, a 100×40 control wants 124×64 from -12, -12.
bool WebSafeBlur::backdropArea(Gdk::Rectangle& area) {
  Gtk::Widget* branch = nullptr;
  Gtk::Widget* overlay = findOverlay(branch);
  int ox = 0, oy = 0;
  if (!overlay || !overlay->translate_coordinates(*this, 0, 0, ox, oy)) return false;
  const int reach = 3 * boxRadius_;
  Gdk::Rectangle wanted(-reach, -reach, get_allocated_width() + 2 * reach, get_allocated_height() + 2 * reach);
  Gdk::Rectangle bounds(ox, oy, overlay->get_allocated_width(), overlay->get_allocated_height());
  bool nonEmpty = false;
  area = wanted.intersect(bounds, nonEmpty);
  return nonEmpty && area.get_width() > 0 && area.get_height() > 0;
}

bool WebSafeBlur::coveredByGlSurface(const std::vector<Gtk::Widget*>& layers) {
  GlSearch search{this};
  for (Gtk::Widget* layer : layers) findGlArea(GTK_WIDGET(layer->gobj()), &search);
  return search.found;
}

// Returns whether blurred_ can be painted; changed says whether its content is new, so that
// callers redraw only then.
bool WebSafeBlur::refreshBlur(const std::vector<Gtk::Widget*>& layers, bool& changed) {
  changed = false;
  Gdk::Rectangle area;
  if (!backdropArea(area)) return false;
  const int scale = std::max(1, get_scale_factor());
  // A wide blur keeps no detail a half-resolution copy would lose; the copy
  // takes a quarter of the memory, of the blur's work and of each upload to
  // the X server.
  const double sampling = boxRadius_ * scale >= 4 ? 0.5 : 1.0;
  // Image pixels per widget unit: box radius 6 at scale 2 samples at 0.5, so density is 1 and a
  // 200-unit width takes 200 pixels.
  const double density = scale * sampling;
  const int width = std::max(1, int(std::ceil(area.get_width() * density)));
  const int height = std::max(1, int(std::ceil(area.get_height() * density)));
  if (!scratch_ || scratch_->get_width() != width || scratch_->get_height() != height) {
    scratch_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  }
  // Lets the layers draw in widget units. It is set each time, since a reused surface of the same
  // size may carry another density.
  cairo_surface_set_device_scale(scratch_->cobj(), density, density);
  {
    auto cr = Cairo::Context::create(scratch_);
    // After a swap, scratch_ holds an earlier blurred picture, which would show through
    // translucent layers.
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->set_operator(Cairo::OPERATOR_OVER);
    cr->translate(-area.get_x(), -area.get_y());
    // Drawing the layers emits the very draw signals this control listens to; the flag makes
    // onLayerDrawn ignore them.
    rendering_ = true;
    for (Gtk::Widget* layer : layers) {
      int x = 0, y = 0;
      if (!layer->get_mapped() || !layer->translate_coordinates(*this, 0, 0, x, y)) continue;
      cr->save();
      cr->translate(x, y);
      gtk_widget_draw(GTK_WIDGET(layer->gobj()), cr->cobj());
      cr->restore();
    }
    rendering_ = false;
  }
  scratch_->flush();
  const auto* bytes = reinterpret_cast<const char*>(scratch_->get_data());
  // Hashed before blurring, so an unchanged backdrop skips the blur. Area and scale are compared
  // too, because equal pixels may belong to another place or size.
  const std::size_t hash =
      std::hash<std::string_view>{}(std::string_view(bytes, std::size_t(scratch_->get_stride()) * height));
  if (blurred_ && hash == blurredHash_ && area == blurredArea_ && scale == blurredScale_) return true;

  // The radius must be in image pixels: box radius 6 at density 0.5 becomes 3.
  boxBlur(scratch_->get_data(), width, height, scratch_->get_stride(), int(std::lround(boxRadius_ * density)));
  scratch_->mark_dirty();
  // The old blurred image becomes the next scratch surface, so two buffers serve every refresh.
  std::swap(scratch_, blurred_);
  blurredHash_ = hash;
  blurredArea_ = area;
  blurredScale_ = scale;
  ++blurCount_;
  changed = true;
  return true;
}

void WebSafeBlur::watchLayers(const std::vector<Gtk::Widget*>& layers) {
  // Called at every draw, so an unchanged set keeps its handlers. A dead connection forces a
  // rebuild even when the pointers match, as a new widget may reuse an old address.
  bool same = layers == watched_ &&
              std::all_of(layerDrawn_.begin(), layerDrawn_.end(), [](const auto& c) { return c.connected(); });
  if (same) return;
  unwatchLayers();
  watched_ = layers;
  for (Gtk::Widget* layer : layers) {
    layerDrawn_.push_back(layer->signal_draw().connect(
        [this, layer](const Cairo::RefPtr<Cairo::Context>& cr) { return onLayerDrawn(layer, cr); }, false));
  }
}

void WebSafeBlur::unwatchLayers() {
  for (auto& connection : layerDrawn_) connection.disconnect();
  layerDrawn_.clear();
  watched_.clear();
}

bool WebSafeBlur::onLayerDrawn(Gtk::Widget* layer, const Cairo::RefPtr<Cairo::Context>& cr) {
  // One booked check covers all further repaints in the frame. Returning false lets the layer go
  // on to draw itself.
  if (rendering_ || afterPaintId_) return false;
  // A repaint of the backdrop near the control may change the blur; whether
  // it did is known only by drawing it offscreen again.
  int x = 0, y = 0;
  if (!translate_coordinates(*layer, 0, 0, x, y)) return false;
  const int reach = 3 * boxRadius_;
  // In the layer's coordinates, like the clip extents below, and widened because pixels outside
  // the control also feed its blur.
  Gdk::Rectangle near(x - reach, y - reach, get_allocated_width() + 2 * reach, get_allocated_height() + 2 * reach);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  if (!intersects(near, x1, y1, x2, y2)) return false;
  // Checked once this frame is painted, while every allocation is current.
  if (auto clock = get_frame_clock()) {
    // Kept so that the handler is later disconnected from the clock it was connected to, even if
    // the control has another by then.
    afterPaintClock_ = clock;
    afterPaintId_ = g_signal_connect(
        clock->gobj(), "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer self) { static_cast<WebSafeBlur*>(self)->onAfterPaint(); }), this);
  }
  return false;
}

void WebSafeBlur::cancelAfterPaint() {
  if (afterPaintId_) g_signal_handler_disconnect(afterPaintClock_->gobj(), afterPaintId_);
  afterPaintId_ = 0;
  afterPaintClock_.reset();
}

void WebSafeBlur::onAfterPaint() {
  // The handler serves one frame only; clearing the id lets the next repaint book a new check.
  cancelAfterPaint();
  if (!get_mapped()) return;
  // Drawn in full this frame, after the backdrop: the blur is up to date.
  auto clock = get_frame_clock();
  if (clock && clock->get_frame_counter() == fullDrawFrame_) return;
  auto layers = backdropLayers();
  bool changed = false;
  if (!layers.empty() && !coveredByGlSurface(layers)) refreshBlur(layers, changed);
  if (changed) queue_draw();
}

// A hidden control keeps neither images nor handlers; the next on_draw creates them again.
void WebSafeBlur::on_unmap() {
  cancelAfterPaint();
  unwatchLayers();
  scratch_.clear();
  blurred_.clear();
  Gtk::Bin::on_unmap();
}

bool WebSafeBlur::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double r = std::clamp(radius_, 0.0, std::min(w, h) / 2);

  std::vector<Gtk::Widget*> layers;
  if (boxRadius_ > 0) layers = backdropLayers();
  // An empty list is passed on too, which drops the handlers on layers that no longer count.
  watchLayers(layers);
  bool blurred = false;
  if (!layers.empty() && !coveredByGlSurface(layers)) {
    bool changed = false;
    blurred = refreshBlur(layers, changed);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cr->get_clip_extents(x1, y1, x2, y2);
    const bool whole = x1 <= 0 && y1 <= 0 && x2 >= w && y2 >= h;
    auto clock = get_frame_clock();
    if (whole && clock && !rendering_) fullDrawFrame_ = clock->get_frame_counter();
    // Only part of the control is being painted, but a new blur changes all of it.
    if (changed && !whole) queue_draw();
  }

  cr->save();
  roundedRectanglePath(cr, w, h, r);
  // Keeps the path for the tint and the edge. The clip also cuts off the outer half of the 1-pixel
  // stroke, so the edge stays inside the outline.
  cr->clip_preserve();
  if (blurred) {
    cr->save();
    // The image starts at the area's origin, often negative, so it lines up with the real
    // backdrop; the clip hides the extra margin.
    cr->set_source(blurred_, blurredArea_.get_x(), blurredArea_.get_y());
    cr->paint();
    cr->restore();
  }
  cr->set_source_rgba(1, 1, 1, tintAlpha());
  cr->fill_preserve();
  cr->set_source_rgba(1, 1, 1, 0.12);
  cr->set_line_width(1);
  cr->stroke();
  cr->restore();

  cr->save();
  roundedRectanglePath(cr, w, h, r);
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

}  // namespace quorlen::app
