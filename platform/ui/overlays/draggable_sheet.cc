/*
 * Sizes a sheet as a fraction of its overlay host's height. Dragging and the arrow keys go through
 * setFraction(), which clamps and queues a resize; GTK then asks for the preferred height, and
 * heightFor() turns the fraction into pixels. When the sheet lands under a host it follows that
 * host's allocations, so a new host height leads to another resize.
 */
#include "platform/ui/overlays/draggable_sheet.h"

#include <algorithm>
#include <cmath>

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

#include "platform/ui/overlays/overlay_host.h"

namespace quorlen::ui {

DraggableSheet::DraggableSheet(std::unique_ptr<Gtk::Widget> content, SheetExtent extent, std::string handleName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      extent_(extent),
      fraction_(std::clamp(extent.initial, extent.min, extent.max)),
      content_(std::move(content)) {
  get_style_context()->add_class("draggable-sheet");
  bar_.get_style_context()->add_class("sheet-handle");
  bar_.set_size_request(40, 5);
  bar_.set_halign(Gtk::ALIGN_CENTER);
  bar_.set_valign(Gtk::ALIGN_CENTER);
  handle_.add(bar_);
  handle_.set_size_request(-1, 24);
  handle_.set_can_focus(true);
  handle_.set_visible_window(true);
  handle_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                     Gdk::KEY_PRESS_MASK);
  handle_.get_accessible()->set_name(handleName);
  handle_.get_accessible()->set_role(Atk::ROLE_SLIDER);

  handle_.signal_button_press_event().connect([this](GdkEventButton* event) {
    // The additional events GTK sends for double and triple clicks have other types and start no
    // drag.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
    dragging_ = true;
    // Root coordinates, because the handle itself moves under the pointer as the sheet grows.
    dragStartY_ = event->y_root;
    dragStartFraction_ = fraction_;
    return true;
  });
  handle_.signal_motion_notify_event().connect([this](GdkEventMotion* event) {
    // With a host 800 high, moving the pointer from y 600 to 520 adds (600 - 520) / 800 = 0.1 to
    // the fraction held at the press.
    const int height = hostHeight();
    if (!dragging_ || height <= 0) return false;
    // Dragging up makes the sheet taller.
    setFraction(dragStartFraction_ + (dragStartY_ - event->y_root) / height);
    return true;
  });
  handle_.signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button != 1 || !dragging_) return false;
    dragging_ = false;
    return true;
  });
  handle_.signal_key_press_event().connect([this](GdkEventKey* event) {
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
      setFraction(fraction_ + kKeyStep);
      return true;
    }
    if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
      setFraction(fraction_ - kKeyStep);
      return true;
    }
    return false;
  });

  pack_start(handle_, Gtk::PACK_SHRINK);
  pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
}

DraggableSheet::~DraggableSheet() {
  hostAllocated_.disconnect();
  // The idle lambda holds a bare pointer to this sheet and must not run once it is gone.
  resizeIdle_.disconnect();
  // content_ owns the widget, so it is taken out of the box before either is destroyed.
  remove(*content_);
}

void DraggableSheet::setFraction(double fraction) {
  fraction = std::clamp(fraction, extent_.min, extent_.max);
  // Pushing on against a bound clamps to the same value and queues no resize.
  if (std::abs(fraction - fraction_) < 1e-9) return;
  fraction_ = fraction;
  queue_resize();
}

int DraggableSheet::hostHeight() const { return host_ ? host_->get_allocated_height() : 0; }

void DraggableSheet::heightFor(int childMinimum, int& minimum, int& natural) const {
  const int height = hostHeight();
  // Before the host is laid out the content's own size stands in.
  if (height <= 1) return;
  // Never below what the content needs, or GTK would squeeze it.
  minimum = std::max(childMinimum, int(std::lround(fraction_ * height)));
  // Equal sizes leave no range to choose from. At fraction 0.5 a host 801 high gives 401 for both,
  // while content that needs 500 gets 500.
  natural = minimum;
}

void DraggableSheet::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  // The box's own minimum is passed by value, so it still serves as the floor while the same
  // variable is overwritten.
  heightFor(minimum, minimum, natural);
}

void DraggableSheet::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  heightFor(minimum, minimum, natural);
}

void DraggableSheet::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  OverlayHost* host = OverlayHost::of(*this);
  // A move within the same host keeps the existing connection; leaving it gives nullptr here,
  // which drops the connection below.
  if (host == host_) return;
  hostAllocated_.disconnect();
  host_ = host;
  lastHostHeight_ = hostHeight();
  if (host_) {
    hostAllocated_ = host_->signal_size_allocate().connect(sigc::mem_fun(*this, &DraggableSheet::onHostAllocated));
  }
  queue_resize();
}

void DraggableSheet::onHostAllocated(Gtk::Allocation& allocation) {
  // The sheet's own resize can make the host allocate again; stopping at an unchanged height keeps
  // that from looping.
  if (allocation.get_height() == lastHostHeight_) return;
  lastHostHeight_ = allocation.get_height();
  // Not from inside the host's allocation: the next cycle picks it up.
  if (!resizeIdle_.connected()) {
    // One pending callback covers several height changes, and returning false makes it run once.
    resizeIdle_ = Glib::signal_idle().connect([this] {
      queue_resize();
      return false;
    });
  }
}

}  // namespace quorlen::ui
